// qm520 list: every attached controller in instance order with its bus and port path, its
// vendor:product id and its firmware version, or why the version could not be read.
#pragma once

#include "cli/commands/command_context.h"

namespace qm520cli {

int RunList(const CommandContext& ctx);

}  // namespace qm520cli
