// A 65535-byte update with the EEPROM's timing on (as `qm520-emu --eeprom-timing`), at 400 and
// 100 kHz: the passes as qm520 shapes them (the helper's 64-byte blocks, long reads) against the
// dialog's 16-byte chunks in the same run, and against what the part itself needs (1024 page
// writes of 5 ms plus 68,607 bytes written and 65,539 read at nine clocks a byte: 8.1 s at
// 400 kHz, 17.2 s at 100 kHz). The helper is our own (firmware/helper/, on the emulated chip's
// core), or the one named. Usage: eeprom_block_bench [helper.hex]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/quiet_update_view.h"
#include "emulator/emulator.h"
#include "emulator/stand_in_firmware.h"
#include "updater/transfer/firmware_transfer.h"
#include "updater/transfer/helper_identity.h"
#include "updater/transfer/intel_hex_record.h"
#include "updater/transfer/program_folder.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kImageSize = 65535;
constexpr std::size_t kConfigByte = 7;     // of a C2 header
constexpr std::uint8_t kI2c400Khz = 0x01;  // its bit for the boot loader's I2C clock

// The part's own limit for a 65535-byte update at khz.
double PartLimit(unsigned khz) {
  const double bytes = 68607 + 65539;
  return 1024 * 0.005 + bytes * 9 / (khz * 1000.0);
}

void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct Run {
  double seconds = 0;
  bool blocks = false;  // the helper told its sizes
};

// The helper's code as one block from address 0, for a C2 image that boots it.
std::vector<std::uint8_t> HelperCode(const std::filesystem::path& hex) {
  std::ifstream in(hex);
  std::vector<std::uint8_t> code;
  const HexLineSource nextLine = [&in](std::string& line) { return static_cast<bool>(std::getline(in, line)); };
  ScanHexRecords(nextLine, [&code](const HexRecord& record) {
    if (code.size() < record.address + record.length) code.resize(record.address + record.length);
    std::copy(record.data.begin(), record.data.begin() + record.length, code.begin() + record.address);
  });
  return code;
}

// One verified update from a chip that booted a C2 image asking for khz: the helper itself, from
// the EEPROM, so that the boot loader sets the I2C clock the loaded helper then keeps, as on a
// real chip.
Run TimeUpdate(qm520emu::Controller& controller, const std::filesystem::path& folder, unsigned khz, bool shaped,
               const std::vector<std::uint8_t>& bootCode) {
  auto powerOn = bootCode.empty() ? qm520emu::MakeControllerImage({0x04B4, 0x8613, 1, 1, 256})
                                  : qm520emu::MakeBootImage(0x04B4, 0x8613, 0x0101, bootCode);
  if (khz == 400) powerOn[kConfigByte] |= kI2c400Khz;
  controller.SetEepromTiming({});
  controller.SetEeprom(powerOn);
  controller.PowerCycle();
  // Code on the core enumerates on its own time.
  for (int i = 0; i < 500 && !controller.OnBus(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  controller.SetEepromTiming({true, khz, 5000});
  Run run{0, true};
  HelperBlockQuery query([&run](const std::string&) { run.blocks = false; });
  TransferShape shape;
  if (shaped) shape = {true, &query};
  QuietView view;
  const auto start = Clock::now();
  RunUpdateSequence(view, folder.string() + "/", EepromWriteOrder::MarkerLast, shape);
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  controller.SetEepromTiming({});
  if (view.status != "Device Verified..." || !view.messages.empty()) {
    std::fprintf(stderr, "the update did not verify (%s)\n", view.status.c_str());
    for (const auto& message : view.messages) std::fprintf(stderr, "  %s\n", message.c_str());
    std::exit(1);
  }
  if (!shaped) run.blocks = false;
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  qm520emu::Emulator emulator(1);  // before anything initialises libusb
  qm520emu::Controller& controller = emulator.controller(0);
  std::string pattern = (std::filesystem::temp_directory_path() / "qm520-blocks-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return 1;
  const std::filesystem::path folder = pattern;

  const std::filesystem::path ours = argc > 1 ? argv[1] : QM520_OWN_HELPER;
  if (!std::filesystem::is_regular_file(ours)) {
    std::fprintf(stderr, "no helper firmware at %s\n", ours.c_str());
    std::filesystem::remove_all(folder);
    return 1;
  }
  std::filesystem::copy_file(ours, folder / kHelperFirmwareFile);
  std::printf("helper: our own, %s, on the emulated chip's core\n", ours.c_str());
  WriteFile(folder / kImageFile, qm520emu::MakeControllerImage({0x04B4, 0x8613, 1, 2, kImageSize}));

  const std::vector<std::uint8_t> bootCode = HelperCode(ours);
  bool allBlocks = true;
  for (const unsigned khz : {400u, 100u}) {
    const Run chunks = TimeUpdate(controller, folder, khz, false, bootCode);
    const Run blocks = TimeUpdate(controller, folder, khz, true, bootCode);
    allBlocks = allBlocks && blocks.blocks;
    const double limit = PartLimit(khz);
    std::printf("65535 bytes at %u kHz: 16-byte chunks %.1f s, %s %.1f s (ratio %.2f); the part's limit %.1f s: "
                "ratio %.2f (target at most 1.5)\n",
                khz, chunks.seconds, blocks.blocks ? "the helper's blocks" : "16-byte chunks (no block sizes told)",
                blocks.seconds, chunks.seconds / blocks.seconds, limit, blocks.seconds / limit);
  }
  std::filesystem::remove_all(folder);
  return allBlocks ? 0 : 1;
}
