// Feeds arbitrary content as qm520-emu's --eeprom FILE and FILE.user, judged as the runner
// judges them, and starts a controller from what they give. The input's first byte says which
// files exist (bit 0 the EEPROM file, bit 1 the sidecar) and whether the EEPROM file grows to
// about 64 KiB (bit 2), the second byte the sidecar's length (low four bits) and how near the
// 64 KiB the grown file ends (high four bits); the sidecar's bytes follow, then the EEPROM
// file's. Invariants:
// - a file is refused exactly when it is too large (the EEPROM) or not 8 bytes (the sidecar),
//   with a line that names it;
// - the controller's EEPROM is the file padded with erased bytes (a blank one for an empty
//   file, the default image when there is none), its user area the sidecar's bytes;
// - what the runner writes back when the program ends starts the same controller again.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "emulator/boot_image.h"
#include "emulator/controller_model.h"
#include "emulator/emulator.h"
#include "emulator/stand_in_firmware.h"
#include "emulator/runner/saved_eeprom.h"
#include "fuzz/fuzz_check.h"

namespace qm520emu {
namespace {

using Bytes = std::vector<std::uint8_t>;
const std::string kEepromPath = "/lab/eeprom.bin";

struct Files {
  std::optional<Bytes> eeprom;
  std::optional<Bytes> user;
};

// The files the input describes, as much of each as the runner reads: limit + 1 bytes.
Files FilesOf(const std::uint8_t* data, std::size_t size) {
  Files files;
  if (size < 2) return files;
  const std::uint8_t flags = data[0];
  const std::size_t userLength = std::min<std::size_t>(data[1] & 0x0F, size - 2);
  const std::uint8_t* rest = data + 2 + userLength;
  const std::size_t restLength = size - 2 - userLength;
  if (flags & 0x02) files.user.emplace(data + 2, data + 2 + userLength);
  if (flags & 0x01) {
    files.eeprom.emplace(rest, rest + restLength);
    if (flags & 0x04) files.eeprom->resize(kEepromSize - 8 + (data[1] >> 4), 0xA5);
    if (files.eeprom->size() > kEepromSize + 1) files.eeprom->resize(kEepromSize + 1);
  }
  return files;
}

struct Started {
  Bytes eeprom;
  std::array<std::uint8_t, 8> user{};
  Mode mode = Mode::BareChip;
  bool cpuHeld = false;
  std::uint16_t vendorId = 0, productId = 0, deviceId = 0;
  Bytes ram;
  // Code on the core runs from the moment the chip boots, and its RAM is whatever the code has
  // made of it by the time it is looked at: two starts agree on it only for the modelled
  // firmware and the bare chip. What the boot loader puts there is the boot-image fuzzer's.
  bool operator==(const Started& other) const {
    return eeprom == other.eeprom && user == other.user && mode == other.mode && cpuHeld == other.cpuHeld &&
           vendorId == other.vendorId && productId == other.productId && deviceId == other.deviceId &&
           (mode == Mode::CodeOnCore || ram == other.ram);
  }
};

// The controller the runner starts from the files, or nothing when it refuses one.
std::optional<Started> Start(const Files& files) {
  ControllerConfig config;
  const auto eepromError = EepromFromFile(kEepromPath, files.eeprom, config.eeprom);
  FUZZ_CHECK(eepromError.has_value() == (files.eeprom && files.eeprom->size() > kEepromSize));
  if (eepromError) {
    FUZZ_CHECK(eepromError->find(kEepromPath) == 0);
    return std::nullopt;
  }
  if (!files.eeprom) FUZZ_CHECK(config.eeprom.empty());
  else if (files.eeprom->empty()) FUZZ_CHECK(config.eeprom == Bytes(kEepromSize, 0xFF));
  else FUZZ_CHECK(config.eeprom == *files.eeprom);

  const std::string userPath = UserAreaFile(kEepromPath);
  FUZZ_CHECK(userPath == kEepromPath + ".user");
  std::optional<std::array<std::uint8_t, 8>> userArea;
  const auto userError = UserAreaFromFile(userPath, files.user, userArea);
  FUZZ_CHECK(userError.has_value() == (files.user && files.user->size() != 8));
  if (userError) {
    FUZZ_CHECK(userError->find(userPath) == 0 && !userArea);
    return std::nullopt;
  }
  FUZZ_CHECK(userArea.has_value() == files.user.has_value());
  if (userArea) FUZZ_CHECK(std::equal(userArea->begin(), userArea->end(), files.user->begin()));

  ControllerModel chip(config);
  if (userArea) chip.SetUserEeprom(*userArea);
  Started started{chip.Eeprom(), chip.UserEeprom(), chip.GetMode(), chip.CpuHeld(),
                  chip.VendorId(), chip.ProductId(), chip.DeviceId(), chip.Ram()};
  FUZZ_CHECK(started.eeprom.size() == kEepromSize);
  FUZZ_CHECK(std::equal(config.eeprom.begin(), config.eeprom.end(), started.eeprom.begin()));
  static const Bytes erased(kEepromSize, 0xFF);
  if (files.eeprom) FUZZ_CHECK(std::equal(started.eeprom.begin() + static_cast<std::ptrdiff_t>(config.eeprom.size()),
                                          started.eeprom.end(), erased.begin()));
  if (userArea) FUZZ_CHECK(started.user == *userArea);
  if (!files.eeprom) {
    // A new controller: the default image of firmware 1.1.
    FUZZ_CHECK(started.mode == Mode::ControllerFirmware && started.deviceId == 0x0101);
  }
  // Intact stand-in firmware runs as the modelled controller firmware, anything else behind a
  // boot marker on the core; without a marker the chip comes up bare.
  const Mode expected = ParseBootImage(started.eeprom)
                            ? (ControllerFirmwareIntact(started.ram, started.eeprom) ? Mode::ControllerFirmware
                                                                                     : Mode::CodeOnCore)
                            : (started.eeprom[0] == 0xC2 ? Mode::CodeOnCore : Mode::BareChip);
  FUZZ_CHECK(started.mode == expected);
  return started;
}

}  // namespace
}  // namespace qm520emu

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qm520emu;
  const Files files = FilesOf(data, size);
  const auto started = Start(files);
  if (!started) return 0;
  // The program ends: the runner writes the EEPROM and the user area, and the next run reads
  // them.
  Files saved;
  saved.eeprom = started->eeprom;
  saved.user.emplace(started->user.begin(), started->user.end());
  const auto again = Start(saved);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(*again == *started);
  return 0;
}
