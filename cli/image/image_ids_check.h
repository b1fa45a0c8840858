// update's last check of the image before anything is sent: tried on the emulated chip, does it
// enumerate with ids the id table holds? Only a certain answer refuses it: an image that does
// not connect in the time given (a real controller's firmware may wait for its board) is
// written.
#pragma once

#include <string>

#include "cli/commands/command_context.h"

namespace qm520cli {

// How long update waits for the image to come onto the emulated bus.
inline constexpr double kUpdateTrySeconds = 2;

// imagePath: the checked copy; imageSource: the name the user knows it by. kExitOk to go on,
// else kExitBadFile with the refusal (and its override) written. With force, a refusal becomes
// a line that says it is written all the same.
int CheckImageIds(const CommandContext& ctx, const std::string& imagePath, const std::string& imageSource, bool force);

}  // namespace qm520cli
