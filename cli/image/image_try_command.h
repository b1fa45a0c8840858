// qm520 image try: an EEPROM image booted on an emulated FX2 in this process for a bounded
// time, and what a host would meet: whether it connects, its ids, strings, interfaces and
// endpoints, and whether it answers the controller's query (its firmware version). No
// controller is needed, and none is touched.
#pragma once

#include <string>

#include "cli/commands/command_context.h"

namespace qm520cli {

// Exit 0: connected as a controller qm520 finds; kExitCommandFailed: connected as something
// else; kExitNoController: did not connect within `seconds` (inconclusive); kExitBadFile: the
// file cannot be read or is not a well-formed image (not tried).
int RunImageTry(const CommandContext& ctx, const std::string& path, double seconds);

}  // namespace qm520cli
