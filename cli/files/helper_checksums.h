// qm520's reading of a helper file's text beyond what the RAM loader reads: the line ends, and
// every record's checksum. The loader takes its fields by column and never reads a checksum, so
// a damaged byte would go into the chip's RAM unseen; qm520 refuses such a file before anything
// is sent, unless told otherwise. Pure: the text in, the first fault out.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qm520cli {

// The one-line reason when the text holds a carriage return that no line feed follows (a file
// with CR-only line ends reads as one line); nothing otherwise.
std::optional<std::string> CheckHelperLineEnds(std::string_view text, const std::string& shownName);

// The one-line reason for the first record, up to and including the one the loader stops at,
// whose checksum is missing or does not match its bytes; nothing when every one matches. Lines
// the loader cannot read at all are left to its own reading (CheckHelperFile).
std::optional<std::string> CheckHelperChecksums(std::string_view text, const std::string& shownName);

}  // namespace qm520cli
