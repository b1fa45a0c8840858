// The commands that are one export each of libqmusb.so.1: each addresses the chosen controller,
// calls its export and prints what came back (text, or one JSON object with --json).
#pragma once

#include <array>
#include <string>

#include "cli/commands/command_context.h"

namespace qm520cli {

int RunQuery(const CommandContext& ctx);
int RunEcho(const CommandContext& ctx, int value);
int RunGoto(const CommandContext& ctx, int position);
// direction is "up" or "down".
int RunStep(const CommandContext& ctx, const std::string& direction);
int RunZero(const CommandContext& ctx);
int RunReset(const CommandContext& ctx);
int RunEepromRead(const CommandContext& ctx);
int RunEepromWrite(const CommandContext& ctx, const std::array<int, 8>& bytes);

}  // namespace qm520cli
