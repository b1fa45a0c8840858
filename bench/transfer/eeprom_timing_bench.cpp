// What a 65535-byte update would take on a real chip. The emulator counts the helper
// firmware's EEPROM traffic (bus bytes, page write cycles); an update on it without the timing
// gives the USB side, and the traffic gives the chip's side at 100 and 400 kHz with 5 ms page
// writes. A calibration run with the timing on (a 4 KiB image, 400 kHz) checks the projection
// against the time it really takes. Usage: eeprom_timing_bench
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support/quiet_update_view.h"
#include "emulator/emulator.h"
#include "emulator/stand_in_firmware.h"
#include "updater/transfer/firmware_transfer.h"
#include "updater/transfer/program_folder.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Run {
  double seconds = 0;
  qm520emu::EepromTraffic traffic;
  std::size_t transfers = 0;
};

// One verified update of a controller image of `size` bytes; its wall time and EEPROM traffic.
Run TimeUpdate(qm520emu::Controller& controller, const std::filesystem::path& folder, std::size_t size) {
  const auto image = qm520emu::MakeControllerImage({0x04B4, 0x8613, 1, 2, size});
  std::ofstream(folder / kImageFile, std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  controller.ClearLog();
  const auto before = controller.Traffic();
  QuietView view;
  const auto start = Clock::now();
  RunUpdateSequence(view, folder.string() + "/", EepromWriteOrder::MarkerLast);
  Run run;
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (view.status != "Device Verified..." || !view.messages.empty()) {
    std::fprintf(stderr, "the update did not verify (%s)\n", view.status.c_str());
    std::exit(1);
  }
  const auto after = controller.Traffic();
  run.traffic = {after.i2cBytes - before.i2cBytes, after.pageWrites - before.pageWrites};
  run.transfers = controller.TransferCount();
  controller.PowerCycle();
  return run;
}

double ChipSeconds(const qm520emu::EepromTraffic& traffic, unsigned khz) {
  return static_cast<double>(qm520emu::EepromMicros(traffic, khz, 5000)) / 1e6;
}

}  // namespace

int main() {
  qm520emu::Emulator emulator(1);  // before anything initialises libusb
  qm520emu::Controller& controller = emulator.controller(0);
  std::string pattern = (std::filesystem::temp_directory_path() / "qm520-timing-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return 1;
  const std::filesystem::path folder = pattern;
  std::filesystem::copy_file(ProgramFolderFile(kHelperFirmwareFile).value(), folder / kHelperFirmwareFile);

  const Run full = TimeUpdate(controller, folder, 65535);
  std::printf("65535-byte update on the emulator: %zu transfers in %.2f s; EEPROM traffic %llu bus bytes, "
              "%llu page writes\n",
              full.transfers, full.seconds, static_cast<unsigned long long>(full.traffic.i2cBytes),
              static_cast<unsigned long long>(full.traffic.pageWrites));
  for (const unsigned khz : {100u, 400u}) {
    const double chip = ChipSeconds(full.traffic, khz);
    std::printf("on a real chip at %u kHz: EEPROM %.1f s + the USB side as on the emulator %.2f s = about %.1f s\n", khz, chip,
                full.seconds, chip + full.seconds);
  }

  // Calibration: the same projection for a small image, against the time it takes with the
  // timing on.
  const Run untimed = TimeUpdate(controller, folder, 4096);
  controller.SetEepromTiming({true, 400, 5000});
  const Run timed = TimeUpdate(controller, folder, 4096);
  controller.SetEepromTiming({});
  const double projected = untimed.seconds + ChipSeconds(untimed.traffic, 400);
  std::printf("calibration, 4096 bytes at 400 kHz: projected %.2f s, measured with --eeprom-timing %.2f s, "
              "ratio %.3f\n",
              projected, timed.seconds, timed.seconds / projected);
  std::filesystem::remove_all(folder);
  return 0;
}
