// Runs cases in sdcc's simulator (s51 as a DS80C320: an 8052 with the second data pointer and
// DPS at 0x86), all in one process fed a command script, and reads back what each left.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tests/emulator/chip/differential_case.h"

namespace qm520emu::chip::test {

// One snapshot per case, in order; nothing when s51 could not be run or its output not read
// (the reason in *error).
std::optional<std::vector<Snapshot>> RunInS51(const std::string& s51, const std::vector<DifferentialCase>& cases,
                                              std::string* error);

}  // namespace qm520emu::chip::test
