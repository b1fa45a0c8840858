// What the library's "Error code = N" means to someone at a terminal, and what to do about it:
// qm520 prints it as one line after the library's own.
#pragma once

#include <optional>
#include <string>

namespace qm520cli {

// For a box text that is exactly "Error code = N" with an N the system gives: "error code N
// means ...: <what to do>". Nothing for any other text.
std::optional<std::string> ErrorCodeAdvice(const std::string& boxText);

// A list row's reason for a version that could not be read, from the library's last box text.
// A controller that does not answer its commands (no answer, a stalled request) is said to run
// no controller firmware, with the update that re-flashes it.
std::string UnreadVersionReason(const std::string& boxText, int instance);

}  // namespace qm520cli
