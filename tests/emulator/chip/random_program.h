// Random instruction streams both s51 and our core can run alike: every opcode but the ones whose
// result depends on what the two model differently (0xA5; MOVX @Ri, which goes out with MPAGE on
// the FX2 and with P2 on an 8052) or that leave the program (RET, RETI, JMP @A+DPTR). Jumps land
// on instructions of the program, direct operands name internal RAM or a register both keep
// alike, and the data pointers stay inside the compared window of external RAM.
#pragma once

#include <cstdint>
#include <random>

#include "tests/emulator/chip/differential_case.h"

namespace qm520emu::chip::test {

// A case of about `instructions` instructions, from a generator's state.
DifferentialCase RandomCase(std::mt19937& random, unsigned instructions, unsigned steps);

}  // namespace qm520emu::chip::test
