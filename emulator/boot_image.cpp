#include "emulator/boot_image.h"

#include "emulator/emulator.h"

namespace qm520emu {
namespace {

constexpr std::uint8_t kC2Marker = 0xC2;
constexpr std::size_t kHeaderSize = 8;
constexpr std::uint16_t kLastRecordFlag = 0x8000;
constexpr std::uint16_t kLengthMask = 0x03FF;
constexpr std::size_t kMaxRecordLength = 1023;

void PutLe16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void PutBe16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

std::uint16_t Be16(const std::vector<std::uint8_t>& in, std::size_t at) {
  return static_cast<std::uint16_t>(in[at] << 8 | in[at + 1]);
}

std::uint16_t Le16(const std::vector<std::uint8_t>& in, std::size_t at) {
  return static_cast<std::uint16_t>(in[at] | in[at + 1] << 8);
}

}  // namespace

std::vector<std::uint8_t> MakeBootImage(std::uint16_t vendorId, std::uint16_t productId,
                                        std::uint16_t deviceId,
                                        const std::vector<std::uint8_t>& firmware) {
  std::vector<std::uint8_t> image{kC2Marker};
  PutLe16(image, vendorId);
  PutLe16(image, productId);
  PutLe16(image, deviceId);
  image.push_back(0x00);  // config byte: 100 kHz I2C, no disconnect
  for (std::size_t offset = 0; offset < firmware.size(); offset += kMaxRecordLength) {
    const std::size_t length = std::min(kMaxRecordLength, firmware.size() - offset);
    PutBe16(image, static_cast<std::uint16_t>(length));
    PutBe16(image, static_cast<std::uint16_t>(offset));
    image.insert(image.end(), firmware.begin() + static_cast<std::ptrdiff_t>(offset),
                 firmware.begin() + static_cast<std::ptrdiff_t>(offset + length));
  }
  // The closing record writes 0 to CPUCS: the CPU starts.
  PutBe16(image, kLastRecordFlag | 1);
  PutBe16(image, kCpucsAddress);
  image.push_back(0x00);
  return image;
}

std::optional<BootImage> ParseBootImage(const std::vector<std::uint8_t>& eeprom) {
  if (eeprom.size() < kHeaderSize || eeprom[0] != kC2Marker) return std::nullopt;
  BootImage image;
  image.vendorId = Le16(eeprom, 1);
  image.productId = Le16(eeprom, 3);
  image.deviceId = Le16(eeprom, 5);
  image.config = eeprom[7];
  std::size_t at = kHeaderSize;
  while (at + 4 <= eeprom.size()) {
    const std::uint16_t lengthWord = Be16(eeprom, at);
    const std::uint16_t address = Be16(eeprom, at + 2);
    const std::size_t length = lengthWord & kLengthMask;
    at += 4;
    if (at + length > eeprom.size()) return std::nullopt;
    if (lengthWord & kLastRecordFlag) {
      // The closing record must release the CPU; anything else is no bootable image.
      if (address != kCpucsAddress || length != 1 || (eeprom[at] & 0x01) != 0) return std::nullopt;
      return image;
    }
    image.records.push_back({address, {eeprom.begin() + static_cast<std::ptrdiff_t>(at),
                                       eeprom.begin() + static_cast<std::ptrdiff_t>(at + length)}});
    at += length;
  }
  return std::nullopt;
}

}  // namespace qm520emu
