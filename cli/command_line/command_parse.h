// Parsing qm520's arguments, and what a parse that does not lead to a command prints: --help
// and --version their text, bad usage one line that points at the help of the command it
// concerns.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/command_line/command_line.h"

namespace qm520cli {

// Parses args (the program name left out) into line, old spellings of options read as their
// new names (line.oldSpellingNotes says which were met). Nothing when a command is to run; else
// the exit status, the help, the version or the one usage line written.
std::optional<int> ParseCommandLine(CommandLine& line, const std::vector<std::string>& args, std::ostream& out,
                                    std::ostream& err);

// "qm520 eeprom write --help": the help of the innermost command the parser reached.
std::string HelpPointer(const CLI::App& app);

}  // namespace qm520cli
