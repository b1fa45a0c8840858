// qm520 image info: what an EEPROM image holds and what the chip does with it at power-on, and
// its first structural fault. Reads the file only; no controller is needed.
#pragma once

#include <string>
#include <vector>

#include "cli/commands/command_context.h"

namespace qm520cli {

// Reads an image file whole (a file far larger than any image is refused unread). kExitOk, or
// kExitBadFile with the reason written.
int ReadImageFile(const CommandContext& ctx, const std::string& path, std::vector<char>& content);

// Describes the image on stdout (one JSON document with --json). 0 for a well-formed 0xC0 or 0xC2
// image, kExitBadFile for one with a fault (described too) or a file that cannot be read.
int RunImageInfo(const CommandContext& ctx, const std::string& path);

}  // namespace qm520cli
