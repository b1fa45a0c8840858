/*
 * Lays out command packets in a fixed 64-byte buffer, code byte first. Both builders check the
 * length before they touch the packet, so a refused length leaves its contents as they were.
 */
#include "qmusb/command_packet.h"

namespace {

std::optional<std::size_t> SentLength(int length) {
  // The cast keeps the low 16 bits: -1 becomes 65535 and is refused.
  const std::size_t sent = static_cast<std::uint16_t>(length);
  if (sent > kCommandPacketSize) return std::nullopt;
  return sent;
}

BYTE ByteOf(std::int32_t value, int shift) {
  return static_cast<BYTE>(static_cast<std::uint32_t>(value) >> shift);
}

}  // namespace

std::optional<std::size_t> BuildCommandPacket(BYTE code, std::int32_t value, int length,
                                              CommandPacket& packet) {
  const auto sent = SentLength(length);
  if (!sent) return std::nullopt;
  packet.fill(0);
  packet[0] = code;
  switch (length) {
    case 2:
      packet[1] = ByteOf(value, 0);
      break;
    case 3:
      // For value 0x1234, packet[1] is 0x12 and packet[2] is 0x34.
      packet[1] = ByteOf(value, 8);
      packet[2] = ByteOf(value, 0);
      break;
    default:
      for (int i = 0; i < 4; ++i) packet[1 + i] = ByteOf(value, 8 * i);
      break;
  }
  return sent;
}

std::optional<std::size_t> BuildDataPacket(BYTE code, const std::int16_t* values, int length,
                                           CommandPacket& packet) {
  const auto sent = SentLength(length);
  if (!sent) return std::nullopt;
  packet.fill(0);
  packet[0] = code;
  // Length 9 copies values[0] to values[7]; length 1 copies none.
  for (std::size_t i = 1; i < *sent; ++i) packet[i] = static_cast<BYTE>(values[i - 1]);
  return sent;
}
