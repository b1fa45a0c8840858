// Our own stand-in controller firmware for the emulated controller, and how the emulated chip
// tells it from anything else it boots.
//
// Controller firmware: a C2 boot image whose code, loaded from address 0, starts with a jump over
// a descriptor that carries the code's length, an optional data block in the EEPROM behind the
// boot records, the version the firmware reports, and a CRC-32 of code and data. The chip runs it as controller firmware only when the CRC
// matches what was loaded; anything else behind a C2 header (a half-written EEPROM, another
// program's code) runs on the chip's core.
//
// Code loaded into RAM through 0xA0 (the helper firmware among it) always runs on the chip's core.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "emulator/boot_image.h"

namespace qm520emu {

// The size of the sample image that ships beside the updater, and of an emulated controller's
// power-on image.
constexpr std::size_t kSampleImageSize = 256;
// The smallest controller image: header, one record with the descriptor and the idle loop, and
// the closing record.
constexpr std::size_t kMinControllerImageSize = 41;
constexpr std::size_t kMaxControllerImageSize = 65535;

// The ids and version a controller image boots with, and its size in bytes.
struct ControllerImageParams {
  std::uint16_t vendorId = 0x04B4;
  std::uint16_t productId = 0x8613;
  std::uint8_t major = 1;
  std::uint8_t minor = 2;
  std::size_t size = kSampleImageSize;  // kMinControllerImageSize to kMaxControllerImageSize
};

// A well-formed C2 image of exactly params.size bytes that the emulated chip boots as controller
// firmware reporting major.minor. Code fills the chip's 16 KiB RAM at most; a larger image
// carries the rest as the firmware's data block behind the closing record. Throws
// std::invalid_argument for a size out of range.
std::vector<std::uint8_t> MakeControllerImage(const ControllerImageParams& params);

// Whether the code loaded into ram (from image, read from eeprom) is intact controller firmware:
// its descriptor is there and its CRC matches the code and the data block.
bool ControllerFirmwareIntact(const std::vector<std::uint8_t>& ram, const std::vector<std::uint8_t>& eeprom);
// The version intact firmware reports (major, minor), from its descriptor.
std::pair<std::uint8_t, std::uint8_t> FirmwareVersion(const std::vector<std::uint8_t>& ram);

}  // namespace qm520emu
