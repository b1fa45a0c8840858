// ANL, ORL, XRL, the rotates, SWAP, CLR/CPL A and the bit instructions on C.
#include "emulator/chip/core/cpu8051.h"
#include "emulator/chip/core/instruction_table.h"

namespace qm520emu::chip {
namespace {

std::uint8_t Combine(unsigned row, std::uint8_t a, std::uint8_t b) {
  switch (row) {
    case 0x4: return static_cast<std::uint8_t>(a | b);
    case 0x5: return static_cast<std::uint8_t>(a & b);
    default: return static_cast<std::uint8_t>(a ^ b);
  }
}

}  // namespace

std::uint32_t Cpu8051::ExecuteLogic(std::uint8_t op) {
  const unsigned low = op & 0x0F, row = op >> 4;
  if (row >= 0x4 && row <= 0x6) {
    switch (low) {
      case 0x2: {  // direct, A
        const std::uint8_t address = Fetch();
        WriteDirect(address, Combine(row, ReadDirect(address), Acc()));
        break;
      }
      case 0x3: {  // direct, #data
        const std::uint8_t address = Fetch();
        const std::uint8_t data = Fetch();
        WriteDirect(address, Combine(row, ReadDirect(address), data));
        break;
      }
      case 0x4: Acc() = Combine(row, Acc(), Fetch()); break;
      case 0x5: Acc() = Combine(row, Acc(), ReadDirect(Fetch())); break;
      case 0x6: case 0x7: Acc() = Combine(row, Acc(), Indirect(low & 1)); break;
      default: Acc() = Combine(row, Acc(), Reg(low & 7)); break;
    }
    return InstructionCycles(op);
  }
  std::uint8_t& a = Acc();
  switch (op) {
    case 0x03: a = static_cast<std::uint8_t>(a >> 1 | a << 7); break;  // RR A
    case 0x23: a = static_cast<std::uint8_t>(a << 1 | a >> 7); break;  // RL A
    case 0x13: {  // RRC A
      const bool out = a & 1;
      a = static_cast<std::uint8_t>(a >> 1 | (Carry() ? 0x80 : 0));
      SetCarry(out);
      break;
    }
    case 0x33: {  // RLC A
      const bool out = a & 0x80;
      a = static_cast<std::uint8_t>(a << 1 | (Carry() ? 1 : 0));
      SetCarry(out);
      break;
    }
    case 0xC4: a = static_cast<std::uint8_t>(a << 4 | a >> 4); break;  // SWAP A
    case 0xE4: a = 0; break;                                        // CLR A
    case 0xF4: a = static_cast<std::uint8_t>(~a); break;            // CPL A
    case 0x72: { const bool b = ReadBit(Fetch()); SetCarry(Carry() || b); break; }   // ORL C,bit
    case 0xA0: { const bool b = ReadBit(Fetch()); SetCarry(Carry() || !b); break; }  // ORL C,/bit
    case 0x82: { const bool b = ReadBit(Fetch()); SetCarry(Carry() && b); break; }   // ANL C,bit
    case 0xB0: { const bool b = ReadBit(Fetch()); SetCarry(Carry() && !b); break; }  // ANL C,/bit
    case 0xA2: SetCarry(ReadBit(Fetch())); break;                                    // MOV C,bit
    case 0x92: WriteBit(Fetch(), Carry()); break;                                    // MOV bit,C
    case 0xB2: { const std::uint8_t bit = Fetch(); WriteBit(bit, !ReadBit(bit)); break; }  // CPL bit
    case 0xB3: SetCarry(!Carry()); break;  // CPL C
    case 0xC2: WriteBit(Fetch(), false); break;  // CLR bit
    case 0xC3: SetCarry(false); break;           // CLR C
    case 0xD2: WriteBit(Fetch(), true); break;   // SETB bit
    case 0xD3: SetCarry(true); break;            // SETB C
    default: break;
  }
  return InstructionCycles(op);
}

}  // namespace qm520emu::chip
