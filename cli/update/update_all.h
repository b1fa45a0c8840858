// qm520 update --all and qm520 verify --all: every attached controller at once, each by a qm520
// process of its own (-d N), each holding its controller by that controller's lock. One
// progress line per controller, then a summary table (instance, bus/port, result, cause) or,
// with --json, the list of outcomes; the exit status is the worst of them.
#pragma once

#include <string>
#include <vector>

#include "cli/commands/command_context.h"

namespace qm520cli {

// The arguments of the child for one instance: the caller's own, without --all, --each and
// --json, with -d instance in front and --json at the end.
std::vector<std::string> ChildArguments(const std::vector<std::string>& args, std::size_t instance);

// args: the whole command line as given (the program name left out).
int RunUpdateAll(const CommandContext& ctx, const std::vector<std::string>& args, bool update);

}  // namespace qm520cli
