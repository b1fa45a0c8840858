// Length and FX2 cycle count of each 8051 opcode.
#pragma once

#include <cstdint>

namespace qm520emu::chip {

// Bytes of the instruction that starts with op (0xA5, reserved, counts as one).
unsigned InstructionLength(std::uint8_t op);

// Cycles (four clocks each) as the FX2 takes them; MOVX without the CKCON stretch (2).
unsigned InstructionCycles(std::uint8_t op);

}  // namespace qm520emu::chip
