// An emulator that runs for days: 10,000 calls in one process, and 10,000 exchanges each on a
// device file of its own (opened, claimed, OUT+IN, closed), on one emulated controller. Prints
// the mean time of the first and the last thousand of each and their ratio: a connection's
// state that outlived its connection would make the last thousand slower.
// Usage: emulator_soak_bench [calls]
#include <libusb.h>
#include <sys/prctl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/support/raw_query.h"
#include "emulator/emulator.h"
#include "qmusb/qmusb.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWindow = 1000;

// Times each call of `call`; false when one fails.
template <typename Call>
bool TimeEach(int calls, std::vector<double>& micros, Call call) {
  micros.clear();
  for (int i = 0; i < calls; ++i) {
    const auto start = Clock::now();
    if (!call()) return false;
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  return true;
}

double Mean(const std::vector<double>& values, std::size_t from, std::size_t count) {
  double sum = 0;
  for (std::size_t i = from; i < from + count; ++i) sum += values[i];
  return sum / static_cast<double>(count);
}

void Report(const char* what, const std::vector<double>& micros) {
  const std::size_t window = std::min<std::size_t>(kWindow, micros.size() / 2);
  const double first = Mean(micros, 0, window);
  const double last = Mean(micros, micros.size() - window, window);
  std::printf("%s: first %zu %8.1f us, last %zu %8.1f us, ratio %5.2f (target at most 1.15)\n", what,
              window, first, window, last, last / first);
}

bool FreshDeviceFileExchange(libusb_context* context) {
  libusb_device_handle* handle = libusb_open_device_with_vid_pid(context, 0x04b4, 0x8613);
  if (handle == nullptr) return false;
  const bool ok = libusb_claim_interface(handle, 0) == LIBUSB_SUCCESS && RawQueryExchange(handle);
  libusb_release_interface(handle, 0);
  libusb_close(handle);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  prctl(PR_SET_TIMERSLACK, 1UL);
  const int calls = argc > 1 ? std::max(2 * kWindow, std::atoi(argv[1])) : 10000;

  // The emulated bus must exist before libusb first looks at the system.
  qm520emu::Emulator emulator(1);
  int boxes = 0;
  CountMessageBoxes("emulator_soak_bench", boxes);

  std::vector<double> micros;
  std::int16_t info[8];
  if (!TimeEach(calls, micros, [&] { return qmQuery(info) == QMUSB_OK; })) {
    std::fprintf(stderr, "emulator_soak_bench: qmQuery failed\n");
    return 1;
  }
  Report("qmQuery, one process           ", micros);

  libusb_context* context = nullptr;
  if (libusb_init(&context) != LIBUSB_SUCCESS) return 1;
  if (!TimeEach(calls, micros, [&] { return FreshDeviceFileExchange(context); })) {
    std::fprintf(stderr, "emulator_soak_bench: an exchange on a fresh device file failed\n");
    return 1;
  }
  libusb_exit(context);
  Report("a device file per exchange     ", micros);
  std::printf("(%d calls each; %zu connections left open on the controller; %d message boxes)\n", calls,
              emulator.controller(0).OpenConnections(), boxes);
  return boxes == 0 ? 0 : 1;
}
