// MOV in all its forms, MOVC, MOVX, PUSH, POP, XCH and XCHD.
#include "emulator/chip/core/cpu8051.h"
#include "emulator/chip/core/instruction_table.h"

#include <utility>

namespace qm520emu::chip {

std::uint32_t Cpu8051::ExecuteMove(std::uint8_t op) {
  const unsigned low = op & 0x0F;
  switch (op) {
    case 0x74: Acc() = Fetch(); break;  // MOV A,#data
    case 0x75: { const std::uint8_t address = Fetch(); WriteDirect(address, Fetch()); break; }
    case 0x76: case 0x77: Indirect(low & 1) = Fetch(); break;  // MOV @Ri,#data
    case 0x85: {  // MOV direct,direct: the source comes first in the code
      const std::uint8_t source = Fetch();
      WriteDirect(Fetch(), ReadDirect(source));
      break;
    }
    case 0x86: case 0x87: WriteDirect(Fetch(), Indirect(low & 1)); break;
    case 0x90: SetDptr(Fetch16()); break;
    case 0x83: Acc() = bus_.FetchCode(static_cast<std::uint16_t>(pc_ + Acc())); break;     // MOVC A,@A+PC
    case 0x93: Acc() = bus_.FetchCode(static_cast<std::uint16_t>(Dptr() + Acc())); break;  // MOVC A,@A+DPTR
    case 0xA6: case 0xA7: Indirect(low & 1) = ReadDirect(Fetch()); break;
    case 0xC0: {  // PUSH: SP moves first, so PUSH SP stores the moved SP
      const std::uint8_t address = Fetch();
      std::uint8_t& sp = sfr_[sfr::kSp - 0x80];
      ++sp;
      iram_[sp] = ReadDirect(address);
      break;
    }
    case 0xD0: {  // POP: read, SP moves, then the byte is stored (POP SP loads SP)
      const std::uint8_t address = Fetch();
      const std::uint8_t value = Pop();
      WriteDirect(address, value);
      break;
    }
    case 0xC5: {  // XCH A,direct
      const std::uint8_t address = Fetch();
      const std::uint8_t value = ReadDirect(address);
      WriteDirect(address, Acc());
      Acc() = value;
      break;
    }
    case 0xC6: case 0xC7: std::swap(Acc(), Indirect(low & 1)); break;
    case 0xD6: case 0xD7: {  // XCHD A,@Ri
      std::uint8_t& cell = Indirect(low & 1);
      const std::uint8_t a = Acc();
      Acc() = static_cast<std::uint8_t>((a & 0xF0) | (cell & 0x0F));
      cell = static_cast<std::uint8_t>((cell & 0xF0) | (a & 0x0F));
      break;
    }
    // MOVX: @Ri goes out with MPAGE as the address's high byte, as on the FX2.
    case 0xE0: Acc() = ReadXdata(Dptr()); return MovxCycles();
    case 0xF0: WriteXdata(Dptr(), Acc()); return MovxCycles();
    case 0xE2: case 0xE3:
      Acc() = ReadXdata(static_cast<std::uint16_t>(sfr_[sfr::kMpage - 0x80] << 8 | Reg(low & 1)));
      return MovxCycles();
    case 0xF2: case 0xF3:
      WriteXdata(static_cast<std::uint16_t>(sfr_[sfr::kMpage - 0x80] << 8 | Reg(low & 1)), Acc());
      return MovxCycles();
    case 0xE5: Acc() = ReadDirect(Fetch()); break;
    case 0xE6: case 0xE7: Acc() = Indirect(low & 1); break;
    case 0xF5: WriteDirect(Fetch(), Acc()); break;
    case 0xF6: case 0xF7: Indirect(low & 1) = Acc(); break;
    default:
      // The Rn columns (0x8..0xF) of rows 7, 8, A, C, E and F.
      switch (op >> 4) {
        case 0x7: Reg(low & 7) = Fetch(); break;
        case 0x8: WriteDirect(Fetch(), Reg(low & 7)); break;
        case 0xA: Reg(low & 7) = ReadDirect(Fetch()); break;
        case 0xC: std::swap(Acc(), Reg(low & 7)); break;
        case 0xE: Acc() = Reg(low & 7); break;
        case 0xF: Reg(low & 7) = Acc(); break;
        default: break;
      }
      break;
  }
  return InstructionCycles(op);
}

}  // namespace qm520emu::chip
