// qm520 update --each: the bench loop. Waits for a controller, updates it (a qm520 process of
// its own, as --all runs them), prints one line, waits for it to be unplugged, and so on until
// Ctrl-C or SIGTERM; then prints the counts. One controller at a time: the first attached.
#pragma once

#include <string>
#include <vector>

#include "cli/commands/command_context.h"

namespace qm520cli {

// args: the whole command line as given (the program name left out). The exit status is the
// worst of the updates' (0 when there was none).
int RunUpdateEach(const CommandContext& ctx, const std::vector<std::string>& args);

}  // namespace qm520cli
