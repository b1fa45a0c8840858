// The words of qm520's help: what the program is, the options every command takes, the exit
// statuses (once, in the top-level help) and each command's examples.
#pragma once

#include <string>
#include <vector>

namespace qm520cli {

extern const char kProgramDescription[];
// The top-level help's closing part: numbers, examples, exit statuses.
std::string ProgramFooter();

// A command's help's closing part: the options every command takes, then its examples.
std::string CommandFooter(const std::vector<std::string>& examples);

}  // namespace qm520cli
