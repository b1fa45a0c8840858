// ADD, ADDC, SUBB, INC, DEC, MUL, DIV and DA, with the flags as the MCS-51 manual gives them.
#include "emulator/chip/core/cpu8051.h"
#include "emulator/chip/core/instruction_table.h"

namespace qm520emu::chip {

void Cpu8051::Add(std::uint8_t value, bool with_carry) {
  const unsigned a = Acc(), carry_in = (with_carry && Carry()) ? 1 : 0;
  const unsigned sum = a + value + carry_in;
  const bool carry_6 = ((a & 0x7F) + (value & 0x7F) + carry_in) > 0x7F;
  std::uint8_t psw = Psw() & static_cast<std::uint8_t>(~(sfr::kCy | sfr::kAc | sfr::kOv));
  if (sum > 0xFF) psw |= sfr::kCy;
  if ((a & 0x0F) + (value & 0x0F) + carry_in > 0x0F) psw |= sfr::kAc;
  if (carry_6 != (sum > 0xFF)) psw |= sfr::kOv;
  Psw() = psw;
  Acc() = static_cast<std::uint8_t>(sum);
}

void Cpu8051::Subtract(std::uint8_t value) {
  const unsigned a = Acc(), borrow_in = Carry() ? 1 : 0;
  const std::uint8_t result = static_cast<std::uint8_t>(a - value - borrow_in);
  std::uint8_t psw = Psw() & static_cast<std::uint8_t>(~(sfr::kCy | sfr::kAc | sfr::kOv));
  if (a < value + borrow_in) psw |= sfr::kCy;
  if ((a & 0x0F) < (value & 0x0F) + borrow_in) psw |= sfr::kAc;
  if ((a ^ value) & (a ^ result) & 0x80) psw |= sfr::kOv;
  Psw() = psw;
  Acc() = result;
}

std::uint32_t Cpu8051::ExecuteArithmetic(std::uint8_t op) {
  const unsigned low = op & 0x0F;
  // The operand of the ADD/ADDC/SUBB rows: #data, direct, @Ri or Rn.
  auto source = [&]() -> std::uint8_t {
    if (low == 0x04) return Fetch();
    if (low == 0x05) return ReadDirect(Fetch());
    if (low < 0x08) return Indirect(low & 1);
    return Reg(low & 7);
  };
  switch (op) {
    case 0xA3: SetDptr(static_cast<std::uint16_t>(Dptr() + 1)); return 3;
    case 0xA4: {  // MUL AB
      const unsigned product = Acc() * sfr_[sfr::kB - 0x80];
      Acc() = static_cast<std::uint8_t>(product);
      sfr_[sfr::kB - 0x80] = static_cast<std::uint8_t>(product >> 8);
      Psw() = static_cast<std::uint8_t>((Psw() & ~(sfr::kCy | sfr::kOv)) | (product > 0xFF ? sfr::kOv : 0));
      return 5;
    }
    case 0x84: {  // DIV AB: by zero sets OV and leaves A and B as they are
      const std::uint8_t divisor = sfr_[sfr::kB - 0x80];
      std::uint8_t psw = Psw() & static_cast<std::uint8_t>(~(sfr::kCy | sfr::kOv));
      if (divisor == 0) {
        psw |= sfr::kOv;
      } else {
        const std::uint8_t a = Acc();
        Acc() = static_cast<std::uint8_t>(a / divisor);
        sfr_[sfr::kB - 0x80] = static_cast<std::uint8_t>(a % divisor);
      }
      Psw() = psw;
      return 5;
    }
    case 0xD4: {  // DA A: CY is set, never cleared
      unsigned a = Acc();
      bool carry = Carry();
      if ((a & 0x0F) > 9 || (Psw() & sfr::kAc)) a += 0x06;
      if (a > 0xFF) carry = true;
      a &= 0xFF;
      if ((a & 0xF0) > 0x90 || carry) a += 0x60;
      if (a > 0xFF) carry = true;
      Acc() = static_cast<std::uint8_t>(a);
      SetCarry(carry);
      return 1;
    }
    default:
      break;
  }
  switch (op >> 4) {
    case 0x2: Add(source(), false); break;
    case 0x3: Add(source(), true); break;
    case 0x9: Subtract(source()); break;
    default: {  // INC (row 0) and DEC (row 1): A, direct, @Ri, Rn; no flags
      const std::uint8_t delta = (op >> 4) == 0 ? 1 : 0xFF;
      if (low == 0x04) {
        Acc() = static_cast<std::uint8_t>(Acc() + delta);
      } else if (low == 0x05) {
        const std::uint8_t address = Fetch();
        WriteDirect(address, static_cast<std::uint8_t>(ReadDirect(address) + delta));
      } else if (low < 0x08) {
        std::uint8_t& cell = Indirect(low & 1);
        cell = static_cast<std::uint8_t>(cell + delta);
      } else {
        std::uint8_t& cell = Reg(low & 7);
        cell = static_cast<std::uint8_t>(cell + delta);
      }
      break;
    }
  }
  return InstructionCycles(op);
}

}  // namespace qm520emu::chip
