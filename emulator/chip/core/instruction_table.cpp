// The FX2's instruction timing, from the instruction table of the chip's technical reference
// manual: a cycle is four clocks, and an instruction takes one cycle a byte, except for these:
// jumps, calls and branches take longer (AJMP, ACALL, SJMP, JMP @A+DPTR, JZ/JNZ/JC/JNC and DJNZ
// Rn 3; LJMP, LCALL, JB/JNB/JBC, CJNE, DJNZ direct, RET and RETI 4), MOVC 3, INC DPTR 3, MUL
// and DIV 5, MOVX 2 plus the stretch CKCON selects. A classic 8051 takes 12 clocks a cycle and
// other counts; the FX2's are what firmware delay loops are written for.
#include "emulator/chip/core/instruction_table.h"

#include <array>

namespace qm520emu::chip {
namespace {

constexpr unsigned Length(std::uint8_t op) {
  const unsigned low = op & 0x0F;
  if ((op & 0x1F) == 0x01 || (op & 0x1F) == 0x11) return 2;  // AJMP, ACALL
  if (low >= 0x08 || low == 0x06 || low == 0x07) {
    // Rn / @Ri forms: one byte, except these with an operand.
    switch (op >> 4) {
      case 0x7: case 0x8: case 0xA: case 0xD: return (op >= 0xD6 && op <= 0xD7) ? 1 : 2;
      case 0xB: return 3;  // CJNE Rn/@Ri,#data,rel
      default: return 1;
    }
  }
  switch (op) {
    case 0x02: case 0x12: case 0x10: case 0x20: case 0x30: case 0x43: case 0x53: case 0x63:
    case 0x75: case 0x85: case 0x90: case 0xB4: case 0xB5: case 0xD5:
      return 3;
    case 0x05: case 0x15: case 0x25: case 0x35: case 0x40: case 0x42: case 0x44: case 0x45:
    case 0x50: case 0x52: case 0x54: case 0x55: case 0x60: case 0x62: case 0x64: case 0x65:
    case 0x70: case 0x72: case 0x74: case 0x80: case 0x82: case 0x92: case 0x94: case 0x95:
    case 0xA0: case 0xA2: case 0xB0: case 0xB2: case 0xC0: case 0xC2: case 0xC5: case 0xD0:
    case 0xD2: case 0xE5: case 0xF5: case 0x24: case 0x34:
      return 2;
    default:
      return 1;
  }
}

constexpr unsigned Cycles(std::uint8_t op) {
  if ((op & 0x0F) == 0x01) return 3;  // AJMP, ACALL
  if (op >= 0xB4 && op <= 0xBF) return 4;  // CJNE
  if (op >= 0xD8) return op <= 0xDF ? 3 : (op == 0xE0 || op == 0xE2 || op == 0xE3 || op == 0xF0 || op == 0xF2 || op == 0xF3) ? 2 : Length(op);
  switch (op) {
    case 0x02: case 0x12: case 0x10: case 0x20: case 0x30: case 0x22: case 0x32: case 0xD5:
      return 4;
    case 0x80: case 0x73: case 0x40: case 0x50: case 0x60: case 0x70: case 0x83: case 0x93:
    case 0xA3:
      return 3;
    case 0x84: case 0xA4:
      return 5;
    default:
      return Length(op);
  }
}

constexpr std::array<std::uint8_t, 256> MakeTable(bool cycles) {
  std::array<std::uint8_t, 256> table{};
  for (unsigned op = 0; op < 256; ++op) {
    table[op] = static_cast<std::uint8_t>(cycles ? Cycles(static_cast<std::uint8_t>(op))
                                                 : Length(static_cast<std::uint8_t>(op)));
  }
  return table;
}

constexpr auto kLengths = MakeTable(false);
constexpr auto kCycles = MakeTable(true);

// Spot checks against the manual's table.
static_assert(kLengths[0x00] == 1 && kLengths[0x02] == 3 && kLengths[0x75] == 3 && kLengths[0x85] == 3);
static_assert(kLengths[0x78] == 2 && kLengths[0x88] == 2 && kLengths[0xA8] == 2 && kLengths[0xB8] == 3);
static_assert(kLengths[0xD8] == 2 && kLengths[0xD6] == 1 && kLengths[0xE8] == 1 && kLengths[0x76] == 2);
static_assert(kLengths[0x86] == 2 && kLengths[0xA6] == 2 && kLengths[0xB6] == 3 && kLengths[0x08] == 1);
static_assert(kLengths[0xE4] == 1 && kLengths[0xF2] == 1 && kLengths[0x93] == 1 && kLengths[0xA5] == 1);
static_assert(kCycles[0x00] == 1 && kCycles[0x02] == 4 && kCycles[0x80] == 3 && kCycles[0xE0] == 2);
static_assert(kCycles[0xD8] == 3 && kCycles[0xD5] == 4 && kCycles[0xA4] == 5 && kCycles[0xE5] == 2);
static_assert(kCycles[0xF8] == 1 && kCycles[0x85] == 3 && kCycles[0xB8] == 4 && kCycles[0x22] == 4);

}  // namespace

unsigned InstructionLength(std::uint8_t op) { return kLengths[op]; }
unsigned InstructionCycles(std::uint8_t op) { return kCycles[op]; }

}  // namespace qm520emu::chip
