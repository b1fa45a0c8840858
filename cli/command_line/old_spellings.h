// Spellings of options that once meant something else. "--timeout" was both the milliseconds of
// each USB transfer (before a command) and, after wait, the seconds to wait; each meaning now
// has a name of its own (--usb-timeout, wait --within). The old spelling is still read as it
// was, position and all, and said once what it now is.
#pragma once

#include <string>
#include <vector>

namespace qm520cli {

struct Respelled {
  std::vector<std::string> args;  // the arguments with the old spellings replaced
  std::vector<std::string> notes; // one line for each old spelling met ("" none)
};

Respelled RespellOldOptions(const std::vector<std::string>& args);

}  // namespace qm520cli
