/*
 * Checks the bytes of the packets built from a command code and either one integer or an array of
 * 16-bit values. Each builder fills a caller's 64-byte buffer and returns the length to send, or
 * nothing when the length does not fit. Tests that look for stale bytes first fill the buffer with
 * 0xAA, so anything the builder fails to write shows up.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <vector>

#include "qmusb/command_packet.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The length must not exceed the packet's size, since the iterator range is not checked.
Bytes Sent(const CommandPacket& packet, std::size_t length) {
  return Bytes(packet.begin(), packet.begin() + static_cast<std::ptrdiff_t>(length));
}

struct CommandCase {
  int length;
  std::int32_t value;
  Bytes sent;
};

void PrintTo(const CommandCase& c, std::ostream* out) {
  *out << "value " << c.value << " length " << c.length;
}

class CommandPackets : public testing::TestWithParam<CommandCase> {};

TEST_P(CommandPackets, LayTheValueOutForTheirLength) {
  CommandPacket packet;
  packet.fill(0xAA);  // whatever the buffer held before
  const auto length = BuildCommandPacket(0x42, GetParam().value, GetParam().length, packet);
  ASSERT_TRUE(length);
  EXPECT_EQ(Sent(packet, *length), GetParam().sent);
}

INSTANTIATE_TEST_SUITE_P(
    Transport, CommandPackets,
    testing::Values(CommandCase{1, 0x1234, {0x42}},
                    CommandCase{2, 0x1234, {0x42, 0x34}},
                    CommandCase{3, 0x1234, {0x42, 0x12, 0x34}},
                    CommandCase{2, -1, {0x42, 0xFF}},
                    CommandCase{3, -2, {0x42, 0xFF, 0xFE}},
                    CommandCase{4, 0x12345678, {0x42, 0x78, 0x56, 0x34}},
                    CommandCase{5, 0x12345678, {0x42, 0x78, 0x56, 0x34, 0x12}},
                    // Bytes past the value are cleared, never left from before.
                    CommandCase{9, 0x12345678, {0x42, 0x78, 0x56, 0x34, 0x12, 0, 0, 0, 0}},
                    CommandCase{0, 0x1234, {}},
                    // The length leaves modulo 65536, as the driver's length field carries it.
                    CommandCase{65536 + 1, 0x1234, {0x42}}));

TEST(CommandPacket, FillsTheWholeBufferWhenAskedTo) {
  CommandPacket packet;
  packet.fill(0xAA);
  const auto length = BuildCommandPacket(0x42, 0x01020304, 64, packet);
  ASSERT_EQ(length, 64u);
  Bytes expected(64, 0);
  expected[0] = 0x42;
  expected[1] = 0x04;
  expected[2] = 0x03;
  expected[3] = 0x02;
  expected[4] = 0x01;
  EXPECT_EQ(Sent(packet, 64), expected);
}

TEST(CommandPacket, LongerThanItsBufferIsRefused) {
  CommandPacket packet;
  // Lengths are taken modulo 65536, so -1 counts as 65535 and is too long. The null data pointer
  // shows that refusal comes before any element is read.
  for (const int length : {65, 1000, 65535, -1}) {
    EXPECT_FALSE(BuildCommandPacket(0x42, 0, length, packet)) << length;
    EXPECT_FALSE(BuildDataPacket(0x42, nullptr, length, packet)) << length;
  }
}

TEST(DataPacket, SendsTheLowByteOfEachElementItReads) {
  // One element more than a length of 9 reads: it must not reach the packet.
  const std::int16_t values[9] = {0x0101, 0x02FF, -1, 0x7F80, 4, 5, 6, 0x0107, 0x5555};
  CommandPacket packet;
  packet.fill(0xAA);
  const auto length = BuildDataPacket(0x03, values, 9, packet);
  ASSERT_EQ(length, 9u);
  // Length 9 is the code plus eight elements. The tenth byte is compared as well: it must be 0,
  // neither the old 0xAA nor 0x55 from the ninth element.
  EXPECT_EQ(Sent(packet, 10), (Bytes{0x03, 0x01, 0xFF, 0xFF, 0x80, 4, 5, 6, 0x07, 0}));
}

TEST(DataPacket, OfLengthOneIsTheCodeAlone) {
  CommandPacket packet;
  // Null is allowed here because a length of 1 leaves no elements to read.
  const auto length = BuildDataPacket(0x03, nullptr, 1, packet);
  ASSERT_EQ(length, 1u);
  EXPECT_EQ(packet[0], 0x03);
}

}  // namespace
