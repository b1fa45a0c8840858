// The helper firmware file read as the RAM loader reads it, before anything is sent. The loader
// sends the data records up to the first record of any other type and stops there: a data record
// after that one would be lost without a word, and so would one for memory the chip does not
// have. Both are refused, with the line.
#pragma once

#include <optional>
#include <string>

#include "updater/transfer/intel_hex_record.h"

namespace qm520cli {

// The one-line reason why the file at path (named shownName) would not load whole; nothing
// when it would.
std::optional<std::string> CheckHelperFile(const std::string& path, const std::string& shownName);

// "extended linear address" for 04, and so on; "unknown" for a type Intel HEX has not.
const char* HexRecordTypeName(BYTE type);

}  // namespace qm520cli
