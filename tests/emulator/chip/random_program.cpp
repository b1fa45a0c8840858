#include "tests/emulator/chip/random_program.h"

#include "emulator/chip/core/instruction_table.h"

#include <array>

namespace qm520emu::chip::test {
namespace {

constexpr std::uint16_t kWindowStart = 0x0000;
constexpr std::size_t kWindowSize = 0x200;

bool Allowed(std::uint8_t op) {
  switch (op) {
    case 0xA5: case 0x22: case 0x32: case 0x73: case 0xE2: case 0xE3: case 0xF2: case 0xF3:
      return false;
    default:
      return true;
  }
}

struct Instruction {
  std::vector<std::uint8_t> bytes;
  enum class Target { kNone, kRelativeLast, kAbsolute11, kAbsolute16 } target = Target::kNone;
  std::size_t target_index = 0;
};

class Generator {
 public:
  explicit Generator(std::mt19937& random) : random_(random) {}

  std::uint8_t Byte() { return static_cast<std::uint8_t>(random_() & 0xFF); }

  // Internal RAM (low half) or an SFR whose every bit both keep alike. Not PSW: s51 keeps a
  // written P bit until A next changes, where the 8051 computes it from A every cycle.
  std::uint8_t Direct() {
    static constexpr std::uint8_t kSfrs[] = {0xE0, 0xF0, 0x81, 0x82, 0x84};
    if (random_() % 4 == 0) return kSfrs[random_() % std::size(kSfrs)];
    return static_cast<std::uint8_t>(random_() % 0x80);
  }
  std::uint8_t Bit() {
    static constexpr std::uint8_t kBitSfrs[] = {0xD0, 0xE0, 0xF0};
    if (random_() % 3 == 0) {
      const unsigned sfr = random_() % 3;
      // Of PSW not bit 0 (P, computed from A: see Direct), nor 3 and 4 (RS0, RS1): s51 keeps
      // using the register bank it had when a bit instruction switches the bank.
      static constexpr std::uint8_t kPswBits[] = {1, 2, 5, 6, 7};
      return static_cast<std::uint8_t>(kBitSfrs[sfr] + (sfr == 0 ? kPswBits[random_() % 5] : random_() % 8));
    }
    return static_cast<std::uint8_t>(random_() % 0x80);
  }

  Instruction Next() {
    std::uint8_t op;
    do op = Byte(); while (!Allowed(op));
    Instruction instruction;
    instruction.bytes.push_back(op);
    const unsigned length = InstructionLength(op);
    using Target = Instruction::Target;
    const unsigned low = op & 0x0F;
    if (low == 0x01) {
      instruction.target = Target::kAbsolute11;
      instruction.bytes.push_back(0);
      return instruction;
    }
    switch (op) {
      case 0x02: case 0x12:
        instruction.target = Target::kAbsolute16;
        instruction.bytes.insert(instruction.bytes.end(), {0, 0});
        return instruction;
      case 0x40: case 0x50: case 0x60: case 0x70: case 0x80:
        instruction.target = Target::kRelativeLast;
        instruction.bytes.push_back(0);
        return instruction;
      case 0x10: case 0x20: case 0x30:
        instruction.bytes.push_back(Bit());
        instruction.bytes.push_back(0);
        instruction.target = Target::kRelativeLast;
        return instruction;
      case 0xD5:
        instruction.bytes.push_back(Direct());
        instruction.bytes.push_back(0);
        instruction.target = Target::kRelativeLast;
        return instruction;
      case 0x90:  // MOV DPTR,#: inside the window
        instruction.bytes.push_back(static_cast<std::uint8_t>(random_() % 2));
        instruction.bytes.push_back(Byte());
        return instruction;
      case 0x85:
        instruction.bytes.push_back(Direct());
        instruction.bytes.push_back(Direct());
        return instruction;
      case 0x72: case 0x82: case 0xA0: case 0xB0: case 0xA2: case 0x92: case 0xB2: case 0xC2: case 0xD2:
        instruction.bytes.push_back(Bit());
        return instruction;
      case 0xA3:  // INC DPTR, then both DPH back inside the window
        return Instruction{{0xA3, 0x53, 0x83, 0x01, 0x53, 0x85, 0x01}};
      default:
        break;
    }
    if (op >= 0xB4 && op <= 0xBF) {  // CJNE x,#data/direct,rel
      instruction.bytes.push_back(op == 0xB5 ? Direct() : Byte());
      instruction.bytes.push_back(0);
      instruction.target = Target::kRelativeLast;
      return instruction;
    }
    if (op >= 0xD8 && op <= 0xDF) {  // DJNZ Rn,rel
      instruction.bytes.push_back(0);
      instruction.target = Target::kRelativeLast;
      return instruction;
    }
    // The rest: operands are #data (any byte) or direct addresses, by column.
    const bool direct_first = low == 0x05 || (low == 0x02 && op >= 0x42 && op <= 0x62) ||
                              (low == 0x03 && op >= 0x43 && op <= 0x63) || op == 0x75 || op == 0xC0 ||
                              op == 0xD0 || op == 0xC5 || (op >= 0x86 && op <= 0x8F) || (op >= 0xA6 && op <= 0xAF);
    for (unsigned i = 1; i < length; ++i) instruction.bytes.push_back(i == 1 && direct_first ? Direct() : Byte());
    // Now and then, toggle the data pointer selection as firmware does.
    if (random_() % 64 == 0) return Instruction{{0x05, 0x86}};
    return instruction;
  }

 private:
  std::mt19937& random_;
};

}  // namespace

DifferentialCase RandomCase(std::mt19937& random, unsigned instructions, unsigned steps) {
  Generator generator(random);
  std::vector<Instruction> program;
  for (unsigned i = 0; i < instructions; ++i) program.push_back(generator.Next());
  program.push_back(Instruction{{0x80, 0xFE}});  // the end: `sjmp $`
  std::vector<std::size_t> starts;
  std::size_t size = 0;
  for (const Instruction& instruction : program) {
    starts.push_back(size);
    size += instruction.bytes.size();
  }
  DifferentialCase c;
  std::array<unsigned, 8> stubs{};  // bytes of LJMPs used in each 256-byte block
  for (std::size_t i = 0; i < program.size(); ++i) {
    Instruction& instruction = program[i];
    const std::size_t next = starts[i] + instruction.bytes.size();
    std::size_t target = starts[random() % starts.size()];
    using Target = Instruction::Target;
    switch (instruction.target) {
      case Target::kNone: break;
      case Target::kRelativeLast: {
        // A target within reach: retry a few times, else the instruction after this one.
        for (int attempt = 0; attempt < 8 && (static_cast<long>(target) - static_cast<long>(next) < -128 ||
                                             static_cast<long>(target) - static_cast<long>(next) > 127); ++attempt) {
          target = starts[random() % starts.size()];
        }
        long rel = static_cast<long>(target) - static_cast<long>(next);
        if (rel < -128 || rel > 127) rel = 0;
        instruction.bytes.back() = static_cast<std::uint8_t>(rel);
        break;
      }
      case Target::kAbsolute11: {
        // The program lies in the first 256 bytes of the 2 KiB page: a target in the page's
        // other 256-byte blocks (the opcodes 0x21..0xF1) is an LJMP back into the program.
        const unsigned block = static_cast<unsigned>(random() % 8);
        std::uint16_t landing = static_cast<std::uint16_t>(target);
        if (block != 0 && stubs[block] + 3 <= 0x100) {
          landing = static_cast<std::uint16_t>(block << 8 | stubs[block]);
          stubs[block] += 3;
          c.code_elsewhere.push_back({landing, {0x02, static_cast<std::uint8_t>(target >> 8), static_cast<std::uint8_t>(target)}});
        }
        instruction.bytes[0] = static_cast<std::uint8_t>((instruction.bytes[0] & 0x1F) | (landing >> 3 & 0xE0));
        instruction.bytes[1] = static_cast<std::uint8_t>(landing);
        break;
      }
      case Target::kAbsolute16:
        instruction.bytes[1] = static_cast<std::uint8_t>(target >> 8);
        instruction.bytes[2] = static_cast<std::uint8_t>(target);
        break;
    }
    c.code.insert(c.code.end(), instruction.bytes.begin(), instruction.bytes.end());
  }
  for (auto& byte : c.iram) byte = static_cast<std::uint8_t>(random());
  c.xram_start = kWindowStart;
  c.xram.resize(kWindowSize);
  for (auto& byte : c.xram) byte = static_cast<std::uint8_t>(random());
  // PSW's P as A gives it (s51 would keep a written one).
  const auto acc = static_cast<std::uint8_t>(random());
  const auto psw = static_cast<std::uint8_t>((random() & 0xFE) | (__builtin_parity(acc) ? 1 : 0));
  c.sfrs = {{0xE0, acc}, {0xF0, static_cast<std::uint8_t>(random())}, {0xD0, psw},
            {0x81, static_cast<std::uint8_t>(random())}, {0x82, static_cast<std::uint8_t>(random())},
            {0x83, static_cast<std::uint8_t>(random() % 2)}, {0x84, static_cast<std::uint8_t>(random())},
            {0x85, static_cast<std::uint8_t>(random() % 2)}, {0x86, static_cast<std::uint8_t>(random() % 2)}};
  c.steps = steps;
  return c;
}

}  // namespace qm520emu::chip::test
