// Runs the one command the command line chose, with its arguments.
#pragma once

#include "cli/command_context.h"
#include "cli/command_line.h"

namespace qm520cli {

// The command's exit status (cli/exit_codes.h).
int DispatchCommand(const CommandLine& line, const CommandContext& ctx);

}  // namespace qm520cli
