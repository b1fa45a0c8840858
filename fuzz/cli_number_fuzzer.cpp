// Feeds arbitrary text to qm520's real command line as each of its numbers: the instance
// (-d N, --device=N, -dN), the timeout, echo's and goto's byte and one of eeprom write's eight.
// The input's first byte picks the place, the rest (up to a NUL, as an argument holds it) is the
// number. Invariants:
// - a number qm520 takes is written as its help says, decimal without a leading zero or
//   hexadecimal with 0x (a sign allowed), and has the value that writing means, in the range
//   of its place;
// - every such number without a '-' in the range of its place is taken.
#include <cctype>
#include <climits>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command_line/command_line.h"
#include "cli/command_line/command_parse.h"
#include "fuzz/fuzz_check.h"

namespace {

struct Place {
  long long lowest, highest;
};

// The value of a number written decimal without a leading zero or hexadecimal with 0x, with an
// optional sign; nothing for any other text. Values beyond 2^40 are cut to it (out of every range).
std::optional<long long> ValueOf(const std::string& text, bool& negative) {
  std::size_t at = 0;
  negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  int base = 10;
  if (text.size() - at > 2 && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X')) {
    base = 16;
    at += 2;
  } else if (text.size() - at > 1 && text[at] == '0') {
    return std::nullopt;  // a leading zero
  }
  if (at == text.size()) return std::nullopt;
  long long value = 0;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (!std::isxdigit(static_cast<unsigned char>(c)) || (base == 10 && !std::isdigit(static_cast<unsigned char>(c))))
      return std::nullopt;
    const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10;
    value = std::min(value * base + digit, 1LL << 40);
  }
  return negative ? -value : value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string raw(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string text = raw.substr(0, raw.find('\0'));
  const int place = data[0] % 8;
  std::vector<std::string> args;
  Place range{0, 255};
  switch (place) {
    case 0: args = {"-d", text, "query"}; range = {0, INT_MAX}; break;
    case 1: args = {"--device=" + text, "zero"}; range = {0, INT_MAX}; break;
    case 2: args = {"-d" + text, "reset"}; range = {0, INT_MAX}; break;
    case 3: args = {"--usb-timeout", text, "list"}; range = {1, 600000}; break;
    case 4: args = {"echo", text}; break;
    case 5: args = {"goto", text, "--json"}; break;
    default: {
      args = {"eeprom", "write", "1", "2", "3", "4", "5", "6", "7"};
      args.insert(args.begin() + 2 + (place == 6 ? 0 : 7), text);
      break;
    }
  }

  // One command line for every input, as building one costs more than a parse: each parse
  // starts from a cleared parser, and the values it fills are reset here.
  static qm520cli::CommandLine line;
  line.instance = line.echoValue = line.position = -1;
  line.timeout = 0;
  line.bytes.clear();
  std::ostringstream out, err;
  const bool taken = !qm520cli::ParseCommandLine(line, args, out, err).has_value();
  bool negative = false;
  const auto value = ValueOf(text, negative);
  const bool inRange = value && *value >= range.lowest && *value <= range.highest;
  if (taken) {
    FUZZ_CHECK(inRange);
    long long got = 0;
    switch (place) {
      case 0: case 1: case 2: got = line.instance; break;
      case 3: got = line.timeout; break;
      case 4: got = line.echoValue; break;
      case 5: got = line.position; break;
      default: {
        FUZZ_CHECK(line.bytes.size() == 8);
        got = line.bytes[place == 6 ? 0 : 7];
        break;
      }
    }
    FUZZ_CHECK(got == *value);
    // The shared command line judges as a new one does (checked on every 16th number taken:
    // a new one costs as much as the rest of a run).
    static unsigned takenCount = 0;
    if (takenCount++ % 16 == 0) {
      qm520cli::CommandLine fresh;
      std::ostringstream freshOut, freshErr;
      FUZZ_CHECK(!qm520cli::ParseCommandLine(fresh, args, freshOut, freshErr).has_value());
      FUZZ_CHECK(fresh.instance == (place <= 2 ? got : 0) && fresh.timeout == (place == 3 ? got : 0));
    }
  } else {
    FUZZ_CHECK(!(inRange && !negative));
    FUZZ_CHECK(!err.str().empty() || !out.str().empty());
  }
  return 0;
}
