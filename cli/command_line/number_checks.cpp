#include "cli/command_line/number_checks.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>

namespace qm520cli {

namespace {

// The value of text as strtoll reads it with base 0, or nothing when that is not the whole text.
// strtoll would skip blanks before the number, and with them the check for a leading zero
// (" 010" would be 8): a number starts with its sign or its first digit.
bool ParseWhole(const std::string& text, long long& value) {
  if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return false;
  errno = 0;
  char* end = nullptr;
  value = std::strtoll(text.c_str(), &end, 0);
  return errno == 0 && end != nullptr && *end == '\0';
}

CLI::Validator RangeCheck(long long lowest, long long highest, const char* what) {
  return CLI::Validator(
      [lowest, highest, what](std::string& text) -> std::string {
        long long value = 0;
        const std::string range = std::to_string(lowest) + " to " + std::to_string(highest);
        if (!ParseWhole(text, value)) return text + " is not a number (" + what + ", " + range + ")";
        if (value < lowest || value > highest) return text + " not in range " + range + " (" + what + ")";
        return {};
      },
      "");
}

}  // namespace

const CLI::Validator& DecimalOrHex() {
  // A leading zero would make strtoll read the number as octal ("010" as 8): refused instead.
  static const CLI::Validator check(
      [](std::string& text) -> std::string {
        std::string_view digits = text;
        if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
        if (digits.size() > 1 && digits[0] == '0' && std::isdigit(static_cast<unsigned char>(digits[1])))
          return "write " + text + " without leading zeros (decimal) or with 0x (hexadecimal)";
        return {};
      },
      "");
  return check;
}

const CLI::Validator& ByteRange() {
  static const CLI::Validator check = RangeCheck(0, 255, "a byte");
  return check;
}

const CLI::Validator& TimeoutRange() {
  static const CLI::Validator check = RangeCheck(1, 600000, "milliseconds");
  return check;
}

const CLI::Validator& InstanceNumber() {
  static const CLI::Validator check(
      [](std::string& text) -> std::string {
        long long value = 0;
        if (!ParseWhole(text, value) || value < 0) return text + " is no instance: instances are 0 to 64";
        return {};
      },
      "");
  return check;
}

}  // namespace qm520cli
