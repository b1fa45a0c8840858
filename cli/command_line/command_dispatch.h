// Runs the one command the command line chose, with its arguments.
#pragma once

#include "cli/command_line/command_line.h"
#include "cli/commands/command_context.h"

namespace qm520cli {

// The command's exit status (cli/commands/exit_codes.h).
int DispatchCommand(const CommandLine& line, const CommandContext& ctx);

}  // namespace qm520cli
