// Times qmQuery of the shipped qmUSB.dll over the WinUSB route (the WinUSB double) against the
// chip maker's driver route (the driver double), both on the same controller model under Wine,
// and prints both per-call times and their ratio. Both doubles answer at once, so the ratio is
// what the WinUSB route itself costs: the failed open of the driver's link first, the lookup
// (kept after the first call), the device opened and its pipes set up for each exchange, the
// late-reply mark read and written. Rounds alternate, each with the DLL loaded afresh; the
// first calls of a round are not timed.
// Usage: winusb_route_bench.exe [calls per round] [rounds]
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tests/windows/support/driver_double.h"
#include "tests/windows/support/qmusb_module.h"
#include "tests/windows/support/winusb_double.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWarmupCalls = 20;

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Microseconds per qmQuery, or a negative value when a call failed.
double TimeQueries(const qm520win::QmUsbModule& module, int calls) {
  int16_t info[8];
  for (int i = 0; i < kWarmupCalls; ++i) {
    if (module.Exports().qmQuery(info) != QMUSB_OK) return -1;
  }
  const auto start = Clock::now();
  for (int i = 0; i < calls; ++i) {
    if (module.Exports().qmQuery(info) != QMUSB_OK) return -1;
  }
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / calls;
}

double DriverRound(int calls) {
  qm520win::QmUsbModule module;
  qm520win::DriverDouble driver;
  if (!module.Complete() || driver.Attach(module.Handle()) != 4) return -1;
  return TimeQueries(module, calls);
}

double WinUsbRound(int calls) {
  qm520win::QmUsbModule module;
  qm520win::WinUsbDouble winusb;
  if (!module.Complete() || winusb.Attach(module.Handle()) != qm520win::WinUsbDouble::ImportCount()) return -1;
  return TimeQueries(module, calls);
}

}  // namespace

int main(int argc, char** argv) {
  const int calls = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 15;
  std::vector<double> winusb, driver, ratios;
  for (int round = 0; round < rounds; ++round) {
    const double overDriver = DriverRound(calls);
    const double overWinUsb = WinUsbRound(calls);
    if (overDriver < 0 || overWinUsb < 0) {
      std::fprintf(stderr, "winusb_route_bench: a qmQuery failed\n");
      return 1;
    }
    driver.push_back(overDriver);
    winusb.push_back(overWinUsb);
    ratios.push_back(overWinUsb / overDriver);
  }
  std::printf("qmQuery over WinUSB (WinUSB double):        %8.1f us per call\n", Median(winusb));
  std::printf("qmQuery over the driver's link (its double): %8.1f us per call\n", Median(driver));
  std::printf("ratio WinUSB / driver's link:                %8.2f (target at most 1.1)\n", Median(ratios));
  std::printf("(%d rounds of %d calls each, medians)\n", rounds, calls);
  return 0;
}
