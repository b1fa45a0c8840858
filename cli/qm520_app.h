// The qm520 command line: parses the arguments, runs one command and gives its exit code
// (cli/commands/exit_codes.h). out takes the command's data; err takes errors, the boxes of the library
// and of the passes, and the update's progress (redrawn in place when errIsTerminal).
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "cli/system/node_access.h"

namespace qm520cli {

// args holds the arguments after the program name.
int RunQm520(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool errIsTerminal);
// The same, with nodeAccess telling which controllers' device nodes this user may open.
int RunQm520(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool errIsTerminal,
             const NodeAccess& nodeAccess);

}  // namespace qm520cli
