// The 8051 core on any code from any state: no undefined behaviour (the sanitizers), and the
// invariants the manual gives every step: each instruction takes its length and its FX2 cycles,
// P is A's parity, DPS holds SEL alone, a run slice ends within one instruction of its budget,
// and the same input runs the same way twice. (The differential check against sdcc's simulator
// is a test of its own: s51 costs milliseconds a run.)
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "emulator/chip/core/cpu8051.h"
#include "emulator/chip/core/instruction_table.h"
#include "fuzz/fuzz_check.h"

namespace {

using namespace qm520emu::chip;

// Code and data one memory, as the FX2 maps its RAM; other SFRs plain cells.
class FlatBus final : public ChipBus {
 public:
  std::uint8_t FetchCode(std::uint16_t address) override { return memory[address]; }
  std::uint8_t ReadXdata(std::uint16_t address) override { return memory[address]; }
  void WriteXdata(std::uint16_t address, std::uint8_t value) override { memory[address] = value; }
  std::uint8_t ReadSfr(std::uint8_t address) override { return sfrs[address - 0x80]; }
  void WriteSfr(std::uint8_t address, std::uint8_t value) override { sfrs[address - 0x80] = value; }
  std::vector<std::uint8_t> memory = std::vector<std::uint8_t>(0x10000);
  std::array<std::uint8_t, 128> sfrs{};
};

constexpr std::uint8_t kSeededSfrs[] = {sfr::kAcc, sfr::kB, sfr::kPsw, sfr::kSp, sfr::kDpl0, sfr::kDph0,
                                        sfr::kDpl1, sfr::kDph1, sfr::kDps, sfr::kMpage, sfr::kAutoptrsetup,
                                        sfr::kCkcon, sfr::kIe, sfr::kEie, sfr::kTmod, sfr::kTcon};
constexpr std::size_t kHeader = sizeof kSeededSfrs + 1;  // the SFRs, then the interrupt requests
constexpr unsigned kSteps = 2000;

bool IsVector(std::uint16_t pc) { return pc >= 0x03 && pc <= 0x63 && (pc & 7) == 3; }

bool Branches(std::uint8_t op) {
  if ((op & 0x0F) == 0x01) return true;  // AJMP, ACALL
  switch (op) {
    case 0x02: case 0x12: case 0x22: case 0x32: case 0x10: case 0x20: case 0x30: case 0x40:
    case 0x50: case 0x60: case 0x70: case 0x80: case 0x73: case 0xD5:
      return true;
    default:
      return (op >= 0xB4 && op <= 0xBF) || (op >= 0xD8 && op <= 0xDF);
  }
}

bool IsMovx(std::uint8_t op) { return op == 0xE0 || op == 0xE2 || op == 0xE3 || op == 0xF0 || op == 0xF2 || op == 0xF3; }

struct Machine {
  FlatBus bus;
  Cpu8051 core{bus};
};

void Start(Machine& machine, const std::uint8_t* data, std::size_t size) {
  for (std::size_t i = 0; i < sizeof kSeededSfrs; ++i) machine.core.SetSfr(kSeededSfrs[i], data[i]);
  std::copy(data + kHeader, data + size, machine.bus.memory.begin());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeader + 1 || size > kHeader + 0x4000) return 0;
  const std::uint8_t requests = data[kHeader - 1];
  Machine machine, twin;
  Start(machine, data, size);
  Start(twin, data, size);
  Cpu8051& core = machine.core;
  std::uint64_t picoseconds = 0;
  for (unsigned step = 0; step < kSteps; ++step) {
    // Now and then a peripheral's request, as the input says.
    if ((step & 63) == 0 && (requests >> (step / 64 % 8) & 1)) {
      core.RaiseInterrupt(static_cast<InterruptRequest>(step / 64 % 7));
      twin.core.RaiseInterrupt(static_cast<InterruptRequest>(step / 64 % 7));
    }
    const std::uint16_t pc = core.Pc();
    const std::uint8_t op = machine.bus.memory[pc], sp = core.Sfr(sfr::kSp);
    const bool idle = (core.Sfr(sfr::kPcon) & sfr::kIdle) != 0;
    const std::uint32_t cycles = core.Step();
    FUZZ_CHECK(twin.core.Step() == cycles);
    const bool entered = cycles == 4 && IsVector(core.Pc()) && core.Sfr(sfr::kSp) == static_cast<std::uint8_t>(sp + 2) &&
                         core.InternalRam()[static_cast<std::uint8_t>(sp + 1)] == static_cast<std::uint8_t>(pc) &&
                         core.InternalRam()[static_cast<std::uint8_t>(sp + 2)] == pc >> 8;
    if (idle && !entered) {
      FUZZ_CHECK(cycles == 1 && core.Pc() == pc);
    } else if (!entered) {
      const unsigned expected = IsMovx(op) ? 2u + (core.Sfr(sfr::kCkcon) & sfr::kStretch) : InstructionCycles(op);
      FUZZ_CHECK(cycles == expected);
      FUZZ_CHECK(Branches(op) || core.Pc() == static_cast<std::uint16_t>(pc + InstructionLength(op)));
    }
    FUZZ_CHECK((core.Sfr(sfr::kPsw) & sfr::kParity) == (__builtin_parity(core.Sfr(sfr::kAcc)) ? 1 : 0));
    FUZZ_CHECK(core.Sfr(sfr::kDps) <= 1);
    FUZZ_CHECK(core.ElapsedPicoseconds() > picoseconds);
    picoseconds = core.ElapsedPicoseconds();
  }
  FUZZ_CHECK(core.Pc() == twin.core.Pc() && core.InternalRam() == twin.core.InternalRam());
  FUZZ_CHECK(machine.bus.memory == twin.bus.memory);
  // A slice ends within one instruction (at most nine cycles) of its budget, idle or not.
  for (std::uint64_t budget : {1u, 7u, 1000u}) {
    const std::uint64_t before = core.Cycles();
    const std::uint64_t used = core.Run(budget);
    FUZZ_CHECK(used >= budget && used < budget + 9);
    FUZZ_CHECK(core.Cycles() - before == used);
  }
  return 0;
}
