// The number forms of qm520's command line: decimal, or hexadecimal with 0x; a leading zero is
// refused rather than read as octal. Each check says what is wrong in a few words, and adds
// nothing to the help's placeholders.
#pragma once

#include <CLI/CLI.hpp>

namespace qm520cli {

// Decimal or 0x hexadecimal, without a leading zero.
const CLI::Validator& DecimalOrHex();
// A byte value: 0 to 255.
const CLI::Validator& ByteRange();
// A whole number of milliseconds, 1 to 600000.
const CLI::Validator& TimeoutRange();
// An instance: a whole number from 0 (the highest, 64, is judged where the controller is chosen).
const CLI::Validator& InstanceNumber();

}  // namespace qm520cli
