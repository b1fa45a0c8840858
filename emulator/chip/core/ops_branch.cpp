// Jumps, calls, returns, the conditional branches, CJNE, DJNZ, NOP and the reserved 0xA5.
#include "emulator/chip/core/cpu8051.h"
#include "emulator/chip/core/instruction_table.h"

namespace qm520emu::chip {

std::uint32_t Cpu8051::ExecuteBranch(std::uint8_t op) {
  const std::uint16_t start = static_cast<std::uint16_t>(pc_ - 1);
  auto branch_if = [&](bool condition) {
    const auto rel = static_cast<std::int8_t>(Fetch());
    if (condition) Jump(rel);
  };
  if ((op & 0x0F) == 0x01) {  // AJMP / ACALL addr11, within the 2 KiB page of the next instruction
    const std::uint8_t low = Fetch();
    const std::uint16_t target = static_cast<std::uint16_t>((pc_ & 0xF800) | (op & 0xE0) << 3 | low);
    if (op & 0x10) {
      Push(static_cast<std::uint8_t>(pc_));
      Push(static_cast<std::uint8_t>(pc_ >> 8));
    }
    pc_ = target;
    in_idle_loop_ = pc_ == start;
    return InstructionCycles(op);
  }
  switch (op) {
    case 0x00: case 0xA5: break;  // NOP; 0xA5 is reserved and runs as one
    case 0x02: pc_ = Fetch16(); in_idle_loop_ = pc_ == start; break;  // LJMP
    case 0x12: {  // LCALL
      const std::uint16_t target = Fetch16();
      Push(static_cast<std::uint8_t>(pc_));
      Push(static_cast<std::uint8_t>(pc_ >> 8));
      pc_ = target;
      break;
    }
    case 0x22: case 0x32: {  // RET, RETI
      const std::uint8_t high = Pop();
      pc_ = static_cast<std::uint16_t>(high << 8 | Pop());
      if (op == 0x32) ReturnFromInterrupt();
      break;
    }
    case 0x80: branch_if(true); in_idle_loop_ = pc_ == start; break;  // SJMP; `sjmp $` waits
    case 0x73: pc_ = static_cast<std::uint16_t>(Dptr() + Acc()); break;  // JMP @A+DPTR
    case 0x40: branch_if(Carry()); break;    // JC
    case 0x50: branch_if(!Carry()); break;   // JNC
    case 0x60: branch_if(Acc() == 0); break;  // JZ
    case 0x70: branch_if(Acc() != 0); break;  // JNZ
    case 0x20: case 0x30: {  // JB, JNB
      const bool set = ReadBit(Fetch());
      branch_if(set == (op == 0x20));
      break;
    }
    case 0x10: {  // JBC: a set bit is cleared (read-modify-write on an SFR)
      const std::uint8_t bit = Fetch();
      const bool set = ReadBit(bit);
      if (set) WriteBit(bit, false);
      branch_if(set);
      break;
    }
    case 0xD5: {  // DJNZ direct,rel
      const std::uint8_t address = Fetch();
      const auto value = static_cast<std::uint8_t>(ReadDirect(address) - 1);
      WriteDirect(address, value);
      branch_if(value != 0);
      break;
    }
    default:
      if (op >= 0xD8) {  // DJNZ Rn,rel
        std::uint8_t& reg = Reg(op & 7);
        --reg;
        branch_if(reg != 0);
      } else {  // CJNE (0xB4..0xBF): CY when the first operand is the smaller
        std::uint8_t first, second;
        if (op == 0xB4) {
          first = Acc();
          second = Fetch();
        } else if (op == 0xB5) {
          first = Acc();
          second = ReadDirect(Fetch());
        } else if (op <= 0xB7) {
          first = Indirect(op & 1);
          second = Fetch();
        } else {
          first = Reg(op & 7);
          second = Fetch();
        }
        SetCarry(first < second);
        branch_if(first != second);
      }
      break;
  }
  return InstructionCycles(op);
}

}  // namespace qm520emu::chip
