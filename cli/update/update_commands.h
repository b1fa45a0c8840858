// qm520 update and qm520 verify: the updater's passes on the chosen controller through a console
// view, after the files have been checked and copied aside (nothing is sent when one is bad).
#pragma once

#include <optional>
#include <string>

#include "cli/commands/command_context.h"
#include "updater/transfer/firmware_transfer.h"

namespace qm520cli {

struct UpdateFileOptions {
  std::optional<std::string> helper;
  std::optional<std::string> image;
  // update: write an image that is not a well-formed 0xC0 or 0xC2 image.
  bool force = false;
  // update, verify: load a helper file whose record checksums do not match.
  bool forceHelperChecksum = false;
  // update: write an image that enumerates, tried on the emulated chip, with ids the id table
  // does not hold.
  bool forceIds = false;
};

// Loads the helper firmware, writes the image in the given order, reads it back and compares,
// then shows the closing notice. 0 only when the read-back matched. An image that is not a
// well-formed 0xC0 or 0xC2 image is refused before anything is sent, unless files.force; a
// helper file with a wrong checksum, unless files.forceHelperChecksum.
int RunUpdate(const CommandContext& ctx, const UpdateFileOptions& files, EepromWriteOrder order);
// Loads the helper firmware, reads the EEPROM back and compares it with the image; writes
// nothing into the EEPROM.
int RunVerify(const CommandContext& ctx, const UpdateFileOptions& files);

}  // namespace qm520cli
