// How fast the 8051 core runs unpaced on one host core, against the chip it stands for: the
// cycles it executes in a second of this thread's CPU time over the FX2's cycles in a second at
// 48 MHz (12 million: four clocks a cycle). The workloads are the kinds of loop firmware spends
// its time in, never an idle loop (which the core skips rather than runs).
// Usage: core_speed_bench [seconds per workload]   (default 1)
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "emulator/chip/core/cpu8051.h"

namespace {

using qm520emu::chip::ChipBus;
using qm520emu::chip::Cpu8051;

// One memory for code and data, as on the FX2, behind the same virtual calls the chip's memory
// map will take.
class FlatBus final : public ChipBus {
 public:
  std::uint8_t FetchCode(std::uint16_t address) override { return memory[address]; }
  std::uint8_t ReadXdata(std::uint16_t address) override { return memory[address]; }
  void WriteXdata(std::uint16_t address, std::uint8_t value) override { memory[address] = value; }
  std::uint8_t ReadSfr(std::uint8_t) override { return 0; }
  void WriteSfr(std::uint8_t, std::uint8_t) override {}
  std::vector<std::uint8_t> memory = std::vector<std::uint8_t>(0x10000);
};

struct Workload {
  const char* name;
  std::vector<std::uint8_t> code;  // loops forever from 0
};

const Workload kWorkloads[] = {
    // A copy of 256 bytes with both data pointers (MOVX, INC DPTR, INC DPS, DJNZ).
    {"copy with two data pointers",
     {0x90, 0x20, 0x00, 0x05, 0x86, 0x90, 0x28, 0x00, 0x05, 0x86, 0x7F, 0x00,  // set up
      0xE0, 0xA3, 0x05, 0x86, 0xF0, 0xA3, 0x05, 0x86, 0xDF, 0xF6,              // the loop
      0x80, 0xE8}},
    // Arithmetic on internal RAM: ADD/ADDC on a 32-bit counter, XRL, RLC, CJNE.
    {"32-bit counting and mixing",
     {0xE5, 0x30, 0x24, 0x01, 0xF5, 0x30, 0xE5, 0x31, 0x34, 0x00, 0xF5, 0x31,
      0xE5, 0x32, 0x34, 0x00, 0xF5, 0x32, 0xE5, 0x33, 0x34, 0x00, 0xF5, 0x33,
      0x65, 0x30, 0x33, 0xF5, 0x34, 0xB4, 0x55, 0x00, 0x80, 0xDE}},
    // Calls and returns, pushes and pops, a bit test: the shape of a polling main loop.
    {"calls, stack and bit tests",
     {0x12, 0x00, 0x10, 0x20, 0x00, 0x00, 0xC0, 0xE0, 0xD0, 0xE0, 0xB2, 0x00, 0x80, 0xF2, 0x00, 0x00,
      0xC0, 0x82, 0xC0, 0x83, 0x05, 0x40, 0xD0, 0x83, 0xD0, 0x82, 0x22}},
};

double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 1.0;
  constexpr double kChipCyclesPerSecond = 48e6 / 4;
  double worst = 1e300;
  for (const Workload& workload : kWorkloads) {
    FlatBus bus;
    std::copy(workload.code.begin(), workload.code.end(), bus.memory.begin());
    Cpu8051 core(bus);
    const double start = ThreadSeconds();
    std::uint64_t cycles = 0;
    double elapsed = 0;
    do {
      cycles += core.Run(1'000'000);  // slices as a pacing thread would run them
      elapsed = ThreadSeconds() - start;
    } while (elapsed < seconds);
    if (core.Idling()) {
      std::printf("%s: the workload idles, nothing measured\n", workload.name);
      return 1;
    }
    const double ratio = static_cast<double>(cycles) / elapsed / kChipCyclesPerSecond;
    worst = ratio < worst ? ratio : worst;
    std::printf("%-30s %7.1f M cycles/s: %5.1fx a 48 MHz FX2\n", workload.name, cycles / elapsed / 1e6, ratio);
  }
  std::printf("slowest: %.1fx real time at 48 MHz (target at least 3x)\n", worst);
  return 0;
}
