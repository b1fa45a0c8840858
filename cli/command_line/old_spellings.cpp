#include "cli/command_line/old_spellings.h"

#include <set>

namespace qm520cli {

namespace {

// Options whose value is the next argument, so that the value is never taken for a command.
const std::set<std::string> kTakesValue{"-d", "--device", "--usb-timeout", "--timeout", "--within",
                                        "--helper", "--image"};

}  // namespace

Respelled RespellOldOptions(const std::vector<std::string>& args) {
  Respelled result;
  bool afterWait = false, commandSeen = false, noted = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      result.args.insert(result.args.end(), args.begin() + static_cast<long>(i), args.end());
      break;
    }
    const bool oldSpelling = arg == "--timeout" || arg.rfind("--timeout=", 0) == 0;
    if (oldSpelling) {
      const std::string now = afterWait ? "--within" : "--usb-timeout";
      result.args.push_back(now + arg.substr(9));
      if (!noted) {
        result.notes.push_back(afterWait ? "wait --timeout S is now wait --within S (the seconds to wait); read as --within"
                                         : "--timeout MS is now --usb-timeout MS (the milliseconds each USB transfer may "
                                           "take); read as --usb-timeout");
        noted = true;
      }
    } else {
      result.args.push_back(arg);
    }
    if (kTakesValue.count(arg) > 0 && i + 1 < args.size()) {
      result.args.push_back(args[++i]);
      continue;
    }
    if (!commandSeen && !arg.empty() && arg[0] != '-') {
      commandSeen = true;
      afterWait = arg == "wait";
    }
  }
  return result;
}

}  // namespace qm520cli
