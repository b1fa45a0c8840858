#include "emulator/boot_image.h"

#include "emulator/controller_config.h"
#include "fx2image/boot_image_layout.h"

namespace qm520emu {
namespace {

constexpr std::size_t kMaxRecordLength = fx2image::kRecordLengthMask;

void PutLe16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void PutBe16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

}  // namespace

std::vector<std::uint8_t> MakeBootImage(std::uint16_t vendorId, std::uint16_t productId,
                                        std::uint16_t deviceId,
                                        const std::vector<std::uint8_t>& firmware) {
  std::vector<std::uint8_t> image{fx2image::kBootImageMarker};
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
  PutBe16(image, fx2image::kClosingRecordFlag | 1);
  PutBe16(image, kCpucsAddress);
  image.push_back(0x00);
  return image;
}

std::optional<BootImage> ParseBootImage(const std::vector<std::uint8_t>& eeprom) {
  // Read as the command line reads an image, so that both agree on what boots. A load outside
  // the chip's memory does not stop the boot loader: those bytes are lost, the rest runs.
  const fx2image::ImageLayout layout = fx2image::ReadImageLayout(eeprom);
  if (!layout.Boots()) return std::nullopt;
  BootImage image;
  image.vendorId = layout.vendorId;
  image.productId = layout.productId;
  image.deviceId = layout.deviceId;
  image.config = layout.config;
  for (const auto& record : layout.records) {
    const auto from = eeprom.begin() + static_cast<std::ptrdiff_t>(record.DataOffset());
    image.records.push_back({record.address, {from, from + record.length}});
  }
  return image;
}

}  // namespace qm520emu
