// Times qmQuery against the same exchange made with libusb directly on an already open handle
// (bulk OUT of the 1-byte query, bulk IN of its 8-byte reply), on one emulated controller, and
// prints both per-call times and their ratio. The library keeps the device file open between
// calls but claims the controller for each call and releases it after (so that another
// program may claim it between two calls), and takes the exchange lock; the raw pair holds its
// claim throughout, so the ratio is the price of holding no claim between calls. A second
// raw baseline claims and releases around each pair, as the library must: the ratio against it
// is what the library adds beyond those two requests (its locks, its reply mark).
// Usage: qmusb_bench [calls per round] [rounds]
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

double MicrosecondsPerCall(Clock::duration elapsed, int calls) {
  return std::chrono::duration<double, std::micro>(elapsed).count() / calls;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

bool TimeLibrary(int calls, double& perCall) {
  std::int16_t info[8];
  const auto start = Clock::now();
  for (int i = 0; i < calls; ++i) {
    if (qmQuery(info) != QMUSB_OK) return false;
  }
  perCall = MicrosecondsPerCall(Clock::now() - start, calls);
  return true;
}

// Claimed throughout, or (claimEach) claimed and released around each pair.
bool TimeRawPairs(libusb_context* context, int calls, bool claimEach, double& perCall) {
  libusb_device_handle* handle = libusb_open_device_with_vid_pid(context, 0x04b4, 0x8613);
  if (handle == nullptr) return false;
  bool ok = claimEach || libusb_claim_interface(handle, 0) == LIBUSB_SUCCESS;
  const auto start = Clock::now();
  for (int i = 0; ok && i < calls; ++i) {
    if (claimEach) ok = libusb_claim_interface(handle, 0) == LIBUSB_SUCCESS;
    ok = ok && RawQueryExchange(handle);
    if (claimEach) ok = libusb_release_interface(handle, 0) == LIBUSB_SUCCESS && ok;
  }
  perCall = MicrosecondsPerCall(Clock::now() - start, calls);
  if (!claimEach) libusb_release_interface(handle, 0);
  libusb_close(handle);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  // Both sides run on this thread: prompt wakeups shorten every emulated round trip alike.
  prctl(PR_SET_TIMERSLACK, 1UL);
  const int calls = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 15;

  // The emulated bus must exist before libusb first looks at the system.
  qm520emu::Emulator emulator(1);
  int boxes = 0;
  CountMessageBoxes("qmusb_bench", boxes);
  libusb_context* context = nullptr;
  if (libusb_init(&context) != LIBUSB_SUCCESS) {
    std::fprintf(stderr, "qmusb_bench: libusb_init failed\n");
    return 1;
  }

  double warmup = 0;
  if (!TimeLibrary(20, warmup) || !TimeRawPairs(context, 20, false, warmup) ||
      !TimeRawPairs(context, 20, true, warmup)) {
    std::fprintf(stderr, "qmusb_bench: the emulated controller does not answer\n");
    return 1;
  }
  // Short rounds alternate so that the machine's drift hits both sides alike; each round
  // gives one ratio, and the medians are reported.
  std::vector<double> library, raw, rawClaimed, ratios, claimedRatios;
  for (int round = 0; round < rounds; ++round) {
    double perCall = 0;
    if (!TimeLibrary(calls, perCall)) return 1;
    library.push_back(perCall);
    if (!TimeRawPairs(context, calls, false, perCall)) return 1;
    raw.push_back(perCall);
    ratios.push_back(library.back() / perCall);
    if (!TimeRawPairs(context, calls, true, perCall)) return 1;
    rawClaimed.push_back(perCall);
    claimedRatios.push_back(library.back() / perCall);
  }
  libusb_exit(context);

  std::printf("qmQuery through libqmusb:             %8.1f us per call\n", Median(library));
  std::printf("raw libusb OUT 1 + IN 8, open handle: %8.1f us per pair\n", Median(raw));
  std::printf("raw pair claimed and released each:   %8.1f us per pair\n", Median(rawClaimed));
  std::printf("ratio qmQuery / raw pair:             %8.2f (target at most 1.25)\n",
              Median(ratios));
  std::printf("ratio qmQuery / claimed raw pair:     %8.2f (the library's own share)\n",
              Median(claimedRatios));
  std::printf("(%d rounds of %d calls each, medians; %d message boxes)\n", rounds, calls, boxes);
  return boxes == 0 ? 0 : 1;
}
