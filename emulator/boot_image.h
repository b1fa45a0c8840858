// The FX2's EEPROM boot formats: an 0xC2 image carries the vendor, product and device ids and
// the firmware as RAM records, closed by the record that releases the CPU through CPUCS.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace qm520emu {

struct RamRecord {
  std::uint16_t address = 0;
  std::vector<std::uint8_t> data;
};

struct BootImage {
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  std::uint16_t deviceId = 0;
  std::uint8_t config = 0;
  std::vector<RamRecord> records;  // without the closing CPUCS record
};

// Parses an 0xC2 image from the start of an EEPROM. Returns nothing unless every record lies
// within the EEPROM and the records end with the closing write to CPUCS.
std::optional<BootImage> ParseBootImage(const std::vector<std::uint8_t>& eeprom);

// An 0xC2 boot image: header with the ids and config byte, the given firmware as RAM records
// of at most 1023 bytes each from address 0, and the closing record that releases the CPU.
// Only code made as emulator/stand_in_firmware.h describes boots as the modelled controller
// firmware (MakeControllerImage makes whole images of it); other code runs on the chip's core.
std::vector<std::uint8_t> MakeBootImage(std::uint16_t vendorId, std::uint16_t productId,
                                        std::uint16_t deviceId,
                                        const std::vector<std::uint8_t>& firmware);

}  // namespace qm520emu
