// How qm520 update and verify end, judged from the passes' outcome: the exit status and the one
// line that names the cause (the first pass that did not run to its end).
#pragma once

#include <optional>
#include <string>

#include "updater/transfer/update_outcome.h"

namespace qm520cli {

struct UpdateSummary {
  int exit = 0;
  // The line for stderr (without "qm520: "): the cause when not verified, or a note when a pass
  // failed but the read-back matched all the same; nothing for a clean run.
  std::optional<std::string> line;
};

// command: "update" or "verify"; image: the image as the user named it.
UpdateSummary SummarizeUpdate(const char* command, int instance, const std::string& image,
                              const UpdateOutcome& outcome);

// "done", "busy", "gone", "refused", "mismatch", "file_problem".
const char* PassEndName(PassEnd end);
// "load", "write", "verify".
const char* PassName(UpdatePass pass);
// What happened, in words, e.g. "the controller went away during the EEPROM write at byte 1920
// (0x0780)".
std::string DescribeCause(const PassOutcome& outcome);

}  // namespace qm520cli
