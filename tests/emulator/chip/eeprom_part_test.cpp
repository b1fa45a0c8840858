// The boot EEPROM part on its own, driven at the level of bus conditions.
#include "emulator/chip/eeprom_part.h"

#include <gtest/gtest.h>

#include <numeric>

namespace qm520emu::chip {
namespace {

using namespace std::chrono_literals;

constexpr std::uint8_t kWriteAddress = 0xA2;  // 0x51, direction bit 0
constexpr std::uint8_t kReadAddress = 0xA3;

class EepromPartTest : public ::testing::Test {
 protected:
  EepromPartTest() : part_(storage_) { bus_.Attach(0x51, &part_); }

  // A page write as the bus carries it: address bytes, data, stop.
  void PageWrite(std::uint16_t address, const std::vector<std::uint8_t>& data) {
    ASSERT_TRUE(bus_.StartAndAddress(kWriteAddress));
    ASSERT_TRUE(bus_.WriteByte(static_cast<std::uint8_t>(address >> 8)));
    ASSERT_TRUE(bus_.WriteByte(static_cast<std::uint8_t>(address)));
    for (std::uint8_t byte : data)
      ASSERT_TRUE(bus_.WriteByte(byte));
    bus_.Stop();
  }

  std::vector<std::uint8_t> RandomRead(std::uint16_t address, std::size_t count) {
    EXPECT_TRUE(bus_.StartAndAddress(kWriteAddress));
    bus_.WriteByte(static_cast<std::uint8_t>(address >> 8));
    bus_.WriteByte(static_cast<std::uint8_t>(address));
    EXPECT_TRUE(bus_.StartAndAddress(kReadAddress));
    std::vector<std::uint8_t> data;
    for (std::size_t i = 0; i < count; ++i)
      data.push_back(bus_.ReadByte(i + 1 < count));
    bus_.Stop();
    return data;
  }

  std::vector<std::uint8_t> storage_;
  EepromPart part_;
  I2cBus bus_;
};

TEST_F(EepromPartTest, HoldsTheOwnersBytesInPlace) {
  ASSERT_EQ(storage_.size(), 0x10000u);
  EXPECT_EQ(storage_[0x1234], 0xFF);
  storage_[0x1234] = 0x5A;
  EXPECT_EQ(RandomRead(0x1234, 1), std::vector<std::uint8_t>{0x5A});
  PageWrite(0x2000, {1, 2, 3});
  bus_.Advance(5ms);
  EXPECT_EQ(storage_[0x2000], 1);
  EXPECT_EQ(storage_[0x2002], 3);
  // The owner may replace its content wholesale, even with a shorter vector.
  storage_ = {0xC2};
  EXPECT_EQ(RandomRead(0, 2), (std::vector<std::uint8_t>{0xC2, 0xFF}));
}

struct PageWriteCase {
  const char* name;
  unsigned pageSize;
  std::uint16_t address;
  std::size_t count;
  // address -> expected byte (the data written are 1, 2, 3, ...)
  std::vector<std::pair<std::uint16_t, std::uint8_t>> expected;
  std::uint16_t counterAfter;
};

TEST_F(EepromPartTest, PageWritesWrapWithinTheirPage) {
  const PageWriteCase cases[] = {
      {"inside a page", 128, 0x0100, 3, {{0x0100, 1}, {0x0102, 3}, {0x0103, 0xFF}}, 0x0103},
      {"over the page end", 128, 0x007E, 4, {{0x007E, 1}, {0x007F, 2}, {0x0000, 3}, {0x0001, 4}, {0x0080, 0xFF}}, 0x0002},
      {"more than a page", 128, 0x0200, 130, {{0x0200, 129}, {0x0201, 130}, {0x0202, 3}, {0x027F, 128}, {0x0280, 0xFF}}, 0x0202},
      {"last page of the part", 128, 0xFFFE, 4, {{0xFFFE, 1}, {0xFFFF, 2}, {0xFF80, 3}, {0xFF81, 4}, {0x0000, 0xFF}}, 0xFF82},
      {"a 64-byte part", 64, 0x003F, 2, {{0x003F, 1}, {0x0000, 2}, {0x0040, 0xFF}}, 0x0001},
  };
  for (const PageWriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> storage;
    EepromPart part(storage, {.pageSize = c.pageSize});
    I2cBus bus;
    bus.Attach(0x51, &part);
    ASSERT_TRUE(bus.StartAndAddress(kWriteAddress));
    bus.WriteByte(static_cast<std::uint8_t>(c.address >> 8));
    bus.WriteByte(static_cast<std::uint8_t>(c.address));
    for (std::size_t i = 0; i < c.count; ++i)
      EXPECT_TRUE(bus.WriteByte(static_cast<std::uint8_t>(i + 1)));
    bus.Stop();
    EXPECT_EQ(part.WriteCycles(), 1u);
    bus.Advance(5ms);
    for (const auto& [address, byte] : c.expected)
      EXPECT_EQ(storage[address], byte) << "at " << address;
    EXPECT_EQ(part.AddressCounter(), c.counterAfter);
  }
}

TEST_F(EepromPartTest, SequentialReadsRunOverPagesAndWrapAtTheEndOfMemory) {
  std::iota(storage_.begin(), storage_.end(), std::uint8_t{0});
  storage_[0xFFFF] = 0xEE;
  EXPECT_EQ(RandomRead(0xFFFD, 5), (std::vector<std::uint8_t>{0xFD, 0xFE, 0xEE, 0x00, 0x01}));
  EXPECT_EQ(RandomRead(0x007F, 3), (std::vector<std::uint8_t>{0x7F, 0x80, 0x81}));
  // A read without address bytes goes on from where the last one stopped; after the master's
  // NAK the part sends nothing more.
  ASSERT_TRUE(bus_.StartAndAddress(kReadAddress));
  EXPECT_EQ(bus_.ReadByte(false), 0x82);
  EXPECT_EQ(bus_.ReadByte(true), 0xFF);
  bus_.Stop();
  ASSERT_TRUE(bus_.StartAndAddress(kReadAddress));
  EXPECT_EQ(bus_.ReadByte(false), 0x83);
  bus_.Stop();
}

TEST_F(EepromPartTest, DuringTheWriteCycleThePartAcknowledgesNothing) {
  PageWrite(0x0040, {0xAB});
  ASSERT_TRUE(part_.InWriteCycle());
  struct Poll {
    std::chrono::nanoseconds after;  // since the stop
    bool ack;
  };
  const Poll polls[] = {{0ns, false}, {1ms, false}, {4999us, false}, {5ms, true}, {6ms, true}};
  std::chrono::nanoseconds now{0};
  for (const Poll& poll : polls) {
    bus_.Advance(poll.after - now);
    now = poll.after;
    SCOPED_TRACE(now.count());
    EXPECT_EQ(bus_.StartAndAddress(kWriteAddress), poll.ack);
    EXPECT_EQ(bus_.StartAndAddress(kReadAddress), poll.ack);
    EXPECT_FALSE(bus_.WriteByte(0)) << "no device takes bytes after a NAK or in read mode";
    bus_.Stop();
  }
  EXPECT_EQ(storage_[0x0040], 0xAB);
  EXPECT_EQ(part_.WriteCycles(), 1u);
}

TEST_F(EepromPartTest, OnlyAStopAfterDataStartsAWriteCycle) {
  // The address alone, then a stop: the counter moves, nothing is written.
  ASSERT_TRUE(bus_.StartAndAddress(kWriteAddress));
  bus_.WriteByte(0x12);
  bus_.WriteByte(0x34);
  bus_.Stop();
  EXPECT_FALSE(part_.InWriteCycle());
  EXPECT_EQ(part_.AddressCounter(), 0x1234);
  // Data, then a repeated start instead of a stop: the page buffer is dropped.
  ASSERT_TRUE(bus_.StartAndAddress(kWriteAddress));
  bus_.WriteByte(0x00);
  bus_.WriteByte(0x10);
  bus_.WriteByte(0x77);
  ASSERT_TRUE(bus_.StartAndAddress(kReadAddress));
  bus_.Stop();
  EXPECT_FALSE(part_.InWriteCycle());
  EXPECT_EQ(storage_[0x0010], 0xFF);
}

TEST_F(EepromPartTest, ADisconnectedPartAnswersNothing) {
  part_.SetConnected(false);
  EXPECT_FALSE(bus_.StartAndAddress(kWriteAddress));
  EXPECT_FALSE(bus_.StartAndAddress(kReadAddress));
  EXPECT_EQ(bus_.ReadByte(false), 0xFF);
  part_.SetConnected(true);
  EXPECT_TRUE(bus_.StartAndAddress(kReadAddress));
  bus_.Stop();
}

TEST_F(EepromPartTest, ZeroWriteCycleProgramsAtTheStop) {
  part_.SetWriteCycle(0ns);
  PageWrite(0x0005, {9});
  EXPECT_FALSE(part_.InWriteCycle());
  EXPECT_EQ(storage_[0x0005], 9);
  EXPECT_TRUE(bus_.StartAndAddress(kWriteAddress));
}

struct CutCase {
  const char* name;
  bool stopSent;
  std::chrono::nanoseconds afterStop;
  bool glitchedStop;
  std::size_t tornBytes;
};

TEST_F(EepromPartTest, APowerCutTearsOnlyTheWriteCycleUnderWay) {
  const std::vector<std::uint8_t> written = {0x10, 0x11, 0x12, 0x13};
  const CutCase cases[] = {
      {"while the page is sent", false, 0ns, false, 0},
      {"while the page is sent, the lines glitching a stop", false, 0ns, true, 4},
      {"at the start of the write cycle", true, 0ns, false, 4},
      {"late in the write cycle", true, 4900us, false, 4},
      {"late in the write cycle, glitching", true, 4900us, true, 4},
      {"after the write cycle", true, 5ms, false, 0},
      {"after the write cycle, glitching", true, 5ms, true, 0},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> storage(0x10000, 0x55);
    EepromPart part(storage);
    I2cBus bus;
    bus.Attach(0x51, &part);
    ASSERT_TRUE(bus.StartAndAddress(kWriteAddress));
    bus.WriteByte(0x01);
    bus.WriteByte(0x7E);
    for (std::uint8_t byte : written)
      bus.WriteByte(byte);
    if (c.stopSent)
      bus.Stop();
    bus.Advance(c.afterStop);
    std::vector<std::uint16_t> asked;
    const std::size_t torn = part.CutPower([&](std::uint16_t address, std::uint8_t before, std::uint8_t byte) {
      asked.push_back(address);
      EXPECT_EQ(before, 0x55);
      EXPECT_EQ(byte, written[asked.size() - 1]);
      return std::uint8_t{0xC0};
    }, c.glitchedStop);
    EXPECT_EQ(torn, c.tornBytes);
    const std::uint16_t page[] = {0x017E, 0x017F, 0x0100, 0x0101};
    for (std::size_t i = 0; i < 4; ++i) {
      const std::uint8_t expected = c.tornBytes ? 0xC0 : (c.afterStop >= 5ms ? written[i] : 0x55);
      EXPECT_EQ(storage[page[i]], expected) << "at " << page[i];
    }
    EXPECT_EQ(storage[0x0102], 0x55);
    EXPECT_EQ(storage[0x0180], 0x55);
    // After the cut the part is idle and answers at once.
    EXPECT_FALSE(part.InWriteCycle());
    EXPECT_TRUE(bus.StartAndAddress(kReadAddress));
    bus.Stop();
  }
}

// A planned cut at every write step of a random read's address and of a 3-byte page write that
// follows it: address bytes and data before the stop leave the page as it was (unless the stop
// is glitched), the write cycle is torn, and from the cut on the part answers nothing until
// power comes back.
TEST(EepromPartPlannedCut, EveryStepOfAWriteIsAPointToCutAt) {
  const std::vector<std::uint8_t> data = {0x10, 0x11, 0x12};
  // Steps 1-3: the read's address; 4-6: the write's address, 7-9: its data, 10: its cycle,
  // 11: the acknowledged poll after it.
  struct StepCase {
    std::uint64_t step;
    bool glitchedStop;
    std::size_t tornBytes;  // bytes of the page the cut tore
    bool programmed;        // the page holds the data
  };
  const StepCase cases[] = {{1, false, 0, false}, {3, false, 0, false}, {4, false, 0, false}, {6, false, 0, false},
                            {6, true, 0, false},  {7, false, 0, false}, {8, true, 2, false},  {9, false, 0, false},
                            {9, true, 3, false},  {10, false, 3, false}, {10, true, 3, false}, {11, false, 0, true}};
  for (const StepCase& c : cases) {
    SCOPED_TRACE("cut at step " + std::to_string(c.step) + (c.glitchedStop ? ", glitched" : ""));
    std::vector<std::uint8_t> storage(0x10000, 0x55);
    EepromPart part(storage, {0x51, 128, Picoseconds{0}});  // the emulator's part without --eeprom-timing
    I2cBus bus;
    bus.Attach(0x51, &part);
    part.PlanCut(c.step, [](std::uint16_t, std::uint8_t, std::uint8_t) { return std::uint8_t{0xC0}; }, c.glitchedStop);
    std::uint64_t acknowledged = 0;
    const auto count = [&](bool ack) { acknowledged += ack; };
    count(bus.StartAndAddress(kWriteAddress));
    count(bus.WriteByte(0x00));
    count(bus.WriteByte(0x00));
    bus.StartAndAddress(kReadAddress);
    bus.ReadByte(false);
    bus.Stop();
    count(bus.StartAndAddress(kWriteAddress));
    count(bus.WriteByte(0x02));
    count(bus.WriteByte(0x40));
    for (std::uint8_t byte : data) count(bus.WriteByte(byte));
    bus.Stop();
    count(bus.StartAndAddress(kWriteAddress));  // the poll: acknowledged, since the cycle took no time
    bus.Stop();
    EXPECT_TRUE(part.PoweredOff());
    // Every byte before the cut was acknowledged, and none from it on.
    EXPECT_EQ(acknowledged, std::min<std::uint64_t>(c.step - 1, 9));
    std::size_t torn = 0, programmed = 0;
    for (std::size_t i = 0; i < data.size(); ++i) {
      torn += storage[0x0240 + i] == 0xC0;
      programmed += storage[0x0240 + i] == data[i];
    }
    EXPECT_EQ(torn, c.tornBytes);
    EXPECT_EQ(programmed == data.size(), c.programmed);
    EXPECT_EQ(storage[0x0243], 0x55);
    EXPECT_FALSE(bus.StartAndAddress(kReadAddress));
    part.PowerOn();
    EXPECT_TRUE(bus.StartAndAddress(kReadAddress));
    bus.Stop();
    // The page writes the part started, with the step of their address byte.
    if (c.programmed) {
      ASSERT_EQ(part.PageWrites().size(), 1u);
      EXPECT_EQ(part.PageWrites().back().firstStep, 4u);
      EXPECT_EQ(part.PageWrites().back().address, 0x0240);
      EXPECT_EQ(part.PageWrites().back().bytes, 3u);
      EXPECT_EQ(part.WriteSteps(), 11u);
    }
  }
}

TEST(SeededTornBytes, TheSeedDecidesAndCoversEveryValue) {
  const TornByte a = SeededTornBytes(1), again = SeededTornBytes(1), b = SeededTornBytes(2);
  std::size_t differ = 0;
  std::vector<bool> seen(256, false);
  for (std::uint16_t address = 0; address < 4096; ++address) {
    EXPECT_EQ(a(address, 0, 0), again(address, 0xFF, 0xFF));
    differ += a(address, 0, 0) != b(address, 0, 0);
    seen[SeededTornBytes(address)(0, 0, 0)] = true;
  }
  EXPECT_GT(differ, 4000u);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 256);
}

}  // namespace
}  // namespace qm520emu::chip
