// Feeds arbitrary bytes to the emulator's 0xC2 boot image parser as an EEPROM, and boots a
// chip from them. Invariants:
// - an image the parser takes is one it can walk: the header's ids, then its records in EEPROM
//   order, each within the EEPROM, closed by one byte to CPUCS that releases the CPU;
// - a chip boots the controller firmware from exactly such an EEPROM, with its ids and its
//   records in RAM, and runs it (the CPU is not held); from any other it comes up bare;
// - MakeBootImage's output parses back to its ids and firmware (taken from the input).
#include <cstdint>
#include <vector>

#include "emulator/boot_image.h"
#include "emulator/controller_model.h"
#include "emulator/emulator.h"
#include "emulator/stand_in_firmware.h"
#include "fuzz/fuzz_check.h"

namespace qm520emu {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint16_t Le16(const Bytes& in, std::size_t at) { return static_cast<std::uint16_t>(in[at] | in[at + 1] << 8); }
std::uint16_t Be16(const Bytes& in, std::size_t at) { return static_cast<std::uint16_t>(in[at] << 8 | in[at + 1]); }

void CheckParsedImage(const Bytes& eeprom, const BootImage& image) {
  FUZZ_CHECK(eeprom.size() >= 8 && eeprom[0] == 0xC2);
  FUZZ_CHECK(image.vendorId == Le16(eeprom, 1));
  FUZZ_CHECK(image.productId == Le16(eeprom, 3));
  FUZZ_CHECK(image.deviceId == Le16(eeprom, 5));
  FUZZ_CHECK(image.config == eeprom[7]);
  std::size_t at = 8;
  for (const auto& record : image.records) {
    FUZZ_CHECK(at + 4 + record.data.size() <= eeprom.size());
    const std::uint16_t lengthWord = Be16(eeprom, at);
    FUZZ_CHECK((lengthWord & 0x8000) == 0);
    FUZZ_CHECK((lengthWord & 0x03FF) == record.data.size());
    FUZZ_CHECK(Be16(eeprom, at + 2) == record.address);
    FUZZ_CHECK(Bytes(eeprom.begin() + static_cast<std::ptrdiff_t>(at + 4),
                     eeprom.begin() + static_cast<std::ptrdiff_t>(at + 4 + record.data.size())) == record.data);
    at += 4 + record.data.size();
  }
  FUZZ_CHECK(at + 5 <= eeprom.size());
  FUZZ_CHECK((Be16(eeprom, at) & 0x8000) != 0 && (Be16(eeprom, at) & 0x03FF) == 1);
  FUZZ_CHECK(Be16(eeprom, at + 2) == kCpucsAddress);
  FUZZ_CHECK((eeprom[at + 4] & 0x01) == 0);
}

// What the records leave in the chip's 16 KiB RAM, later records over earlier ones.
Bytes RamAfter(const BootImage& image) {
  Bytes ram(kRamSize, 0);
  for (const auto& record : image.records) {
    for (std::size_t i = 0; i < record.data.size(); ++i) {
      const auto at = static_cast<std::uint16_t>(record.address + i);
      if (at < kRamSize) ram[at] = record.data[i];
    }
  }
  return ram;
}

void CheckBoot(const Bytes& eeprom, const std::optional<BootImage>& image) {
  ControllerConfig config;
  config.eeprom = eeprom;
  config.eeprom.resize(kEepromSize, 0xFF);
  ControllerModel chip(config);
  FUZZ_CHECK(chip.Eeprom() == config.eeprom);
  // The parser reads no further than the image, and erased bytes (0xFF) complete none, so the
  // padding to 64 KiB changes nothing.
  const auto padded = ParseBootImage(config.eeprom);
  FUZZ_CHECK(padded.has_value() == image.has_value());
  if (!padded) {
    if (config.eeprom[0] == 0xC2) {
      // A boot marker over records that do not finish: RENUM set, the CPU held (only the
      // closing record releases it), and what a host then loads runs on the core.
      FUZZ_CHECK(chip.GetMode() == Mode::CodeOnCore && chip.CpuHeld());
      FUZZ_CHECK(chip.VendorId() == Le16(config.eeprom, 1) && chip.ProductId() == Le16(config.eeprom, 3));
    } else if (config.eeprom[0] == 0xC0) {
      // The ids only: the chip's default device with the header's ids, and no code runs.
      FUZZ_CHECK(chip.GetMode() == Mode::BareChip);
      FUZZ_CHECK(chip.VendorId() == Le16(config.eeprom, 1) && chip.ProductId() == Le16(config.eeprom, 3) &&
                 chip.DeviceId() == Le16(config.eeprom, 5));
    } else {
      FUZZ_CHECK(chip.GetMode() == Mode::BareChip);
      FUZZ_CHECK(chip.VendorId() == 0x04B4 && chip.ProductId() == 0x8613);
    }
    return;
  }
  // Only our stand-in firmware, intact, runs as the modelled controller firmware; other code
  // runs on the core.
  const Mode mode = chip.GetMode();
  FUZZ_CHECK(mode == Mode::ControllerFirmware || mode == Mode::CodeOnCore);
  if (mode == Mode::ControllerFirmware) FUZZ_CHECK(ControllerFirmwareIntact(chip.Ram(), config.eeprom));
  FUZZ_CHECK(!chip.CpuHeld());
  FUZZ_CHECK(chip.VendorId() == padded->vendorId && chip.ProductId() == padded->productId &&
             chip.DeviceId() == padded->deviceId);
  // Code on the core may write its RAM as it runs; the modelled firmware leaves it as loaded.
  if (mode == Mode::ControllerFirmware) FUZZ_CHECK(chip.Ram() == RamAfter(*padded));
}

void CheckRoundTrip(const Bytes& input) {
  if (input.size() < 6) return;
  const Bytes firmware(input.begin() + 6, input.end());
  const Bytes made = MakeBootImage(Le16(input, 0), Le16(input, 2), Le16(input, 4), firmware);
  const auto parsed = ParseBootImage(made);
  FUZZ_CHECK(parsed.has_value());
  CheckParsedImage(made, *parsed);
  FUZZ_CHECK(parsed->vendorId == Le16(input, 0) && parsed->productId == Le16(input, 2) &&
             parsed->deviceId == Le16(input, 4) && parsed->config == 0);
  Bytes joined;
  for (const auto& record : parsed->records) {
    FUZZ_CHECK(record.address == joined.size() && !record.data.empty() && record.data.size() <= 1023);
    joined.insert(joined.end(), record.data.begin(), record.data.end());
  }
  FUZZ_CHECK(joined == firmware);
}

}  // namespace
}  // namespace qm520emu

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qm520emu;
  const Bytes eeprom(data, data + size);
  const auto image = ParseBootImage(eeprom);
  if (image) CheckParsedImage(eeprom, *image);
  if (size <= kEepromSize) CheckBoot(eeprom, image);
  CheckRoundTrip(eeprom);
  return 0;
}
