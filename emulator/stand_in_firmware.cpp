/*
 * Builds a controller image of a chosen size and tells whether firmware in RAM is still whole.
 * MakeControllerImage lays down a descriptor, an idle loop and filler, seals them with a CRC and
 * wraps the code as a boot image, with a data block behind it when bytes are left over.
 * ControllerFirmwareIntact reads the same descriptor back from RAM, finds the data block in the
 * EEPROM and computes the CRC again. Both rest on the same offsets and on FirmwareCrc, so a change
 * to the layout has to reach both.
 */
#include "emulator/stand_in_firmware.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "emulator/controller_config.h"

namespace qm520emu {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The descriptor behind the jump at address 0.
constexpr std::uint16_t kDescriptorAt = 0x0003;
constexpr std::uint8_t kMagic[4] = {'Q', 'M', 'F', 'W'};
constexpr std::uint16_t kCodeLengthAt = 0x0007;
constexpr std::uint16_t kDataOffsetAt = 0x0009;
constexpr std::uint16_t kDataLengthAt = 0x000B;
constexpr std::uint16_t kVersionAt = 0x000D;  // major, minor
constexpr std::uint16_t kCrcAt = 0x000F;
constexpr std::uint16_t kEntryAt = 0x0013;
// At the entry: MOV SP,#5Fh; SJMP $ (idle).
constexpr std::uint8_t kIdleCode[] = {0x75, 0x81, 0x5F, 0x80, 0xFE};
constexpr std::size_t kMinCode = kEntryAt + sizeof kIdleCode;
constexpr std::size_t kRecordLength = 1023;
constexpr std::size_t kImageOverhead = 8 + 5;  // header and closing record
constexpr std::size_t kRecordOverhead = 4;

// The value is inverted on the way in and on the way out, so a result can be passed back in to go
// on with the next block; FirmwareCrc chains three blocks that way, starting from 0.
std::uint32_t Crc32(std::uint32_t crc, const std::uint8_t* data, std::size_t length) {
  crc = ~crc;
  for (std::size_t i = 0; i < length; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// The CRC over the code without its own CRC field, then the data block.
std::uint32_t FirmwareCrc(const Bytes& code, std::size_t codeLength, const std::uint8_t* data,
                          std::size_t dataLength) {
  std::uint32_t crc = Crc32(0, code.data(), kCrcAt);
  crc = Crc32(crc, code.data() + kEntryAt, codeLength - kEntryAt);
  return Crc32(crc, data, dataLength);
}

std::uint16_t Le16(const Bytes& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

void SetLe16(Bytes& bytes, std::size_t at, std::size_t value) {
  bytes[at] = static_cast<std::uint8_t>(value & 0xFF);
  bytes[at + 1] = static_cast<std::uint8_t>(value >> 8 & 0xFF);
}

// Image bytes that code of this length takes: the code and its records' headers.
std::size_t CodeFootprint(std::size_t code) {
  // Rounds up to whole records, each with its 4-byte header: 1023 bytes of code take 1027, 1024
  // take 1032.
  return code + kRecordOverhead * ((code + kRecordLength - 1) / kRecordLength);
}

// Filler that differs between versions, ids and sizes, so that two images mixed in one EEPROM
// never pass for either.
Bytes Filler(const ControllerImageParams& params, std::size_t length) {
  std::uint32_t state = 0x9E3779B9u ^ (params.major << 24 | params.minor << 16) ^ params.vendorId ^
                        (static_cast<std::uint32_t>(params.productId) << 8) ^ static_cast<std::uint32_t>(params.size) * 2654435761u;
  // Shifts and XORs turn 0 into 0, so a zero state would give nothing but zeros.
  if (state == 0) state = 1;
  Bytes filler(length);
  for (auto& byte : filler) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  return filler;
}

}  // namespace

std::vector<std::uint8_t> MakeControllerImage(const ControllerImageParams& params) {
  if (params.size < kMinControllerImageSize || params.size > kMaxControllerImageSize)
    throw std::invalid_argument("a controller image has " + std::to_string(kMinControllerImageSize) + " to " +
                                std::to_string(kMaxControllerImageSize) + " bytes");
  // The most code that fits, up to the RAM's size; what is left over is the data block.
  const std::size_t budget = params.size - kImageOverhead;
  std::size_t code = std::min<std::size_t>(kRamSize, budget);
  while (CodeFootprint(code) > budget) --code;
  const std::size_t dataLength = budget - CodeFootprint(code);
  const std::size_t dataOffset = dataLength ? params.size - dataLength : 0;

  Bytes firmware = Filler(params, code + dataLength);
  // Must be copied before the resize cuts these bytes off.
  const Bytes data(firmware.begin() + static_cast<std::ptrdiff_t>(code), firmware.end());
  firmware.resize(code);
  firmware[0] = 0x02;  // LJMP entry
  firmware[1] = 0x00;
  firmware[2] = kEntryAt;
  std::copy(std::begin(kMagic), std::end(kMagic), firmware.begin() + kDescriptorAt);
  SetLe16(firmware, kCodeLengthAt, code);
  SetLe16(firmware, kDataOffsetAt, dataOffset);
  SetLe16(firmware, kDataLengthAt, dataLength);
  firmware[kVersionAt] = params.major;
  firmware[kVersionAt + 1] = params.minor;
  std::copy(std::begin(kIdleCode), std::end(kIdleCode), firmware.begin() + kEntryAt);
  // Has to follow the last write outside the CRC field, or the stored value would not match the
  // code.
  const std::uint32_t crc = FirmwareCrc(firmware, code, data.data(), data.size());
  for (int i = 0; i < 4; ++i) firmware[kCrcAt + i] = static_cast<std::uint8_t>(crc >> (8 * i));

  const auto deviceId = static_cast<std::uint16_t>(params.major << 8 | params.minor);
  Bytes image = MakeBootImage(params.vendorId, params.productId, deviceId, firmware);
  image.insert(image.end(), data.begin(), data.end());
  return image;
}

bool ControllerFirmwareIntact(const std::vector<std::uint8_t>& ram, const std::vector<std::uint8_t>& eeprom) {
  if (ram.size() < kMinCode || !std::equal(std::begin(kMagic), std::end(kMagic), ram.begin() + kDescriptorAt))
    return false;
  const std::size_t code = Le16(ram, kCodeLengthAt);
  const std::size_t dataOffset = Le16(ram, kDataOffsetAt);
  const std::size_t dataLength = Le16(ram, kDataLengthAt);
  // The lengths are read from RAM and may be anything. A code length below kEntryAt would make the
  // subtraction in FirmwareCrc wrap; the other two tests keep the CRC inside RAM and EEPROM.
  if (code < kMinCode || code > ram.size() || dataOffset + dataLength > eeprom.size()) return false;
  const std::uint32_t stored = static_cast<std::uint32_t>(ram[kCrcAt]) | ram[kCrcAt + 1] << 8 |
                               ram[kCrcAt + 2] << 16 | static_cast<std::uint32_t>(ram[kCrcAt + 3]) << 24;
  return FirmwareCrc(ram, code, eeprom.data() + dataOffset, dataLength) == stored;
}

// Reads the two bytes as they stand, with no look at magic or CRC, so the pair means a version
// only when ControllerFirmwareIntact accepts the same RAM. The RAM must reach past both bytes.
std::pair<std::uint8_t, std::uint8_t> FirmwareVersion(const std::vector<std::uint8_t>& ram) {
  return {ram[kVersionAt], ram[kVersionAt + 1]};
}

}  // namespace qm520emu
