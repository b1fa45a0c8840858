// Times a full update (helper firmware, 65535-byte image written and verified) on one emulated
// controller, then replays the very control transfers the chip received through libusb
// directly, and prints both times and their ratio. Usage: transfer_bench [rounds]
#include <libusb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support/quiet_update_view.h"
#include "emulator/emulator.h"
#include "updater/transfer/firmware_transfer.h"
#include "updater/transfer/program_folder.h"

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration elapsed) {
  return std::chrono::duration<double, std::milli>(elapsed).count();
}

std::filesystem::path MakeFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "qm520-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  return pattern;
}

// Sends each recorded control transfer again, as it was sent; false on the first failure.
bool Replay(libusb_device_handle* handle, const std::vector<qm520emu::ControlRecord>& records) {
  std::vector<unsigned char> buffer;
  for (const auto& record : records) {
    buffer = record.data;
    buffer.resize(record.length);
    const int result = libusb_control_transfer(handle, record.requestType, record.request, record.value,
                                               record.index, buffer.data(), record.length, 3000);
    if (result < 0 || result != record.length) {
      std::fprintf(stderr, "raw transfer %02X %04X failed: %s\n", record.request, record.value,
                   result < 0 ? libusb_error_name(result) : "short");
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  qm520emu::Emulator emulator(1);  // before anything initialises libusb
  qm520emu::Controller& controller = emulator.controller(0);

  const std::filesystem::path folder = MakeFolder();
  std::filesystem::copy_file(ProgramFolderFile(kHelperFirmwareFile).value(), folder / kHelperFirmwareFile);
  {
    std::ofstream image(folder / kImageFile, std::ios::binary);
    for (int i = 0; i < 65535; ++i) image.put(static_cast<char>(i * 37 + 11));
  }
  const std::string prefix = folder.string() + "/";

  libusb_context* context = nullptr;
  if (libusb_init(&context) != 0) return 1;

  std::vector<qm520emu::ControlRecord> records;
  // Times one update; its transfers are the ones the raw side replays.
  const auto timeUpdate = [&]() -> double {
    controller.ClearLog();
    QuietView view;
    const auto start = Clock::now();
    RunUpdateSequence(view, prefix);
    const double elapsed = Milliseconds(Clock::now() - start);
    if (view.status != "Device Verified..." || !view.messages.empty()) {
      std::fprintf(stderr, "the update did not verify (%s)\n", view.status.c_str());
      std::exit(1);
    }
    records = controller.Controls();
    return elapsed;
  };
  const auto timeRaw = [&]() -> double {
    libusb_device_handle* handle =
        libusb_open_device_with_vid_pid(context, controller.VendorId(), controller.ProductId());
    if (!handle) {
      std::fprintf(stderr, "cannot open the emulated controller with libusb\n");
      std::exit(1);
    }
    libusb_set_auto_detach_kernel_driver(handle, 1);
    libusb_claim_interface(handle, 0);
    const auto start = Clock::now();
    const bool replayed = Replay(handle, records);
    const double elapsed = Milliseconds(Clock::now() - start);
    libusb_release_interface(handle, 0);
    libusb_close(handle);
    if (!replayed) std::exit(1);
    return elapsed;
  };

  timeUpdate();  // warm-up, and the transfers to replay
  std::vector<double> ratios;
  for (int round = 1; round <= rounds; ++round) {
    // Alternate the order so that a drift of the machine's load favours neither side.
    double updateMs = 0, rawMs = 0;
    if (round % 2) {
      updateMs = timeUpdate();
      rawMs = timeRaw();
    } else {
      rawMs = timeRaw();
      updateMs = timeUpdate();
    }
    const double count = static_cast<double>(records.size());
    ratios.push_back(updateMs / rawMs);
    std::printf("round %d: update %zu transfers in %.1f ms (%.3f ms each); raw libusb %zu transfers "
                "in %.1f ms (%.3f ms each); ratio %.3f\n",
                round, records.size(), updateMs, updateMs / count, records.size(), rawMs, rawMs / count,
                ratios.back());
  }
  std::sort(ratios.begin(), ratios.end());
  std::printf("median ratio update/raw: %.3f (target within 1.2)\n", ratios[ratios.size() / 2]);

  libusb_exit(context);
  std::filesystem::remove_all(folder);
  return 0;
}
