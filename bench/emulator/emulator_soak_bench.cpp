// An emulator that runs for days: many calls in one process on one emulated controller, in four
// series one after the other: raw libusb exchanges (query OUT+IN) on one open device file,
// qmEcho and qmQuery through the library, and exchanges each on a device file of its own
// (opened, claimed, OUT+IN, closed). For each it prints the time of the first and the last
// thousand calls and their ratio, by the mean and by the median (which one slow moment of the
// machine moves less), the ratio of the CPU time the process spent on them (all its threads:
// the work a call costs, whatever the machine's other programs do to the wall clock), and how
// much the process grew over the series: state that outlives its call makes the last thousand
// slower and the process larger.
// Usage: emulator_soak_bench [calls]   (calls per series, default 10,000, at least 2,000)
#include <libusb.h>
#include <sys/prctl.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/support/raw_query.h"
#include "emulator/emulator.h"
#include "qmusb/qmusb.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWindow = 1000;

// The process's resident size in kB, from /proc/self/status.
long ResidentKb() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return 0;
  char line[256];
  long kb = 0;
  while (std::fgets(line, sizeof line, status))
    if (std::strncmp(line, "VmRSS:", 6) == 0) kb = std::atol(line + 6);
  std::fclose(status);
  return kb;
}

double ProcessCpuMicros() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

struct Series {
  std::vector<double> micros;     // wall clock, per call
  std::vector<double> cpuMicros;  // the process's CPU time, per call
  long grownKb = 0;
};

// Times each call of `call`; false when one fails.
template <typename Call>
bool TimeEach(int calls, Series& series, Call call) {
  series.micros.clear();
  series.cpuMicros.clear();
  const long before = ResidentKb();
  for (int i = 0; i < calls; ++i) {
    const double cpuStart = ProcessCpuMicros();
    const auto start = Clock::now();
    if (!call()) return false;
    series.micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    series.cpuMicros.push_back(ProcessCpuMicros() - cpuStart);
  }
  series.grownKb = ResidentKb() - before;
  return true;
}

double Mean(const std::vector<double>& values, std::size_t from, std::size_t count) {
  double sum = 0;
  for (std::size_t i = from; i < from + count; ++i) sum += values[i];
  return sum / static_cast<double>(count);
}

double Median(const std::vector<double>& values, std::size_t from, std::size_t count) {
  std::vector<double> window(values.begin() + static_cast<std::ptrdiff_t>(from),
                             values.begin() + static_cast<std::ptrdiff_t>(from + count));
  std::nth_element(window.begin(), window.begin() + static_cast<std::ptrdiff_t>(count / 2), window.end());
  return window[count / 2];
}

void Report(const char* what, const Series& series) {
  const auto& micros = series.micros;
  const std::size_t window = std::min<std::size_t>(kWindow, micros.size() / 2);
  const std::size_t last = micros.size() - window;
  const double first = Mean(micros, 0, window), final = Mean(micros, last, window);
  const double firstMedian = Median(micros, 0, window), finalMedian = Median(micros, last, window);
  const double cpuRatio = Mean(series.cpuMicros, last, window) / Mean(series.cpuMicros, 0, window);
  std::printf("%-31s first %zu %6.1f us, last %zu %6.1f us: ratio %4.2f (median %4.2f, CPU %4.2f;"
              " target at most 1.15); grew %ld kB\n",
              what, window, first, window, final, final / first, finalMedian / firstMedian, cpuRatio,
              series.grownKb);
}

bool FreshDeviceFileExchange(libusb_context* context) {
  libusb_device_handle* handle = libusb_open_device_with_vid_pid(context, 0x04b4, 0x8613);
  if (handle == nullptr) return false;
  const bool ok = libusb_claim_interface(handle, 0) == LIBUSB_SUCCESS && RawQueryExchange(handle);
  libusb_release_interface(handle, 0);
  libusb_close(handle);
  return ok;
}

bool Fail(const char* what) {
  std::fprintf(stderr, "emulator_soak_bench: %s failed\n", what);
  return false;
}

bool RawExchanges(int calls) {
  libusb_context* context = nullptr;
  if (libusb_init(&context) != LIBUSB_SUCCESS) return Fail("libusb_init");
  libusb_device_handle* handle = libusb_open_device_with_vid_pid(context, 0x04b4, 0x8613);
  bool ok = handle != nullptr && libusb_claim_interface(handle, 0) == LIBUSB_SUCCESS;
  Series series;
  ok = ok && TimeEach(calls, series, [&] { return RawQueryExchange(handle); });
  if (handle) {
    libusb_release_interface(handle, 0);
    libusb_close(handle);
  }
  libusb_exit(context);
  if (!ok) return Fail("a raw exchange on one device file");
  Report("raw exchanges, one device file", series);
  return true;
}

bool LibraryCalls(int calls) {
  Series series;
  std::int16_t echo = 0;
  int value = 0;
  if (!TimeEach(calls, series, [&] {
        // Any byte but the status bytes 0x0D and 0x11, which the library judges.
        value = value % 12 + 1;  // 1 to 12
        return qmEcho(static_cast<std::int16_t>(value), &echo) == QMUSB_OK && echo == value;
      }))
    return Fail("qmEcho");
  Report("qmEcho, one process", series);
  std::int16_t info[8];
  if (!TimeEach(calls, series, [&] { return qmQuery(info) == QMUSB_OK; })) return Fail("qmQuery");
  Report("qmQuery, one process", series);
  return true;
}

bool FreshDeviceFiles(int calls) {
  libusb_context* context = nullptr;
  if (libusb_init(&context) != LIBUSB_SUCCESS) return Fail("libusb_init");
  Series series;
  const bool ok = TimeEach(calls, series, [&] { return FreshDeviceFileExchange(context); });
  libusb_exit(context);
  if (!ok) return Fail("an exchange on a fresh device file");
  Report("a device file per exchange", series);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  prctl(PR_SET_TIMERSLACK, 1UL);
  const int calls = argc > 1 ? std::max(2 * kWindow, std::atoi(argv[1])) : 10000;

  // The emulated bus must exist before libusb first looks at the system.
  qm520emu::Emulator emulator(1);
  int boxes = 0;
  CountMessageBoxes("emulator_soak_bench", boxes);

  if (!RawExchanges(calls) || !LibraryCalls(calls) || !FreshDeviceFiles(calls)) return 1;
  std::printf("(%d calls each; %zu connections left open on the controller; %d message boxes)\n", calls,
              emulator.controller(0).OpenConnections(), boxes);
  return boxes == 0 ? 0 : 1;
}
