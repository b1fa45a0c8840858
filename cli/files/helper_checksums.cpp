#include "cli/files/helper_checksums.h"

#include <cstdio>

#include "updater/transfer/intel_hex_record.h"

namespace qm520cli {

namespace {

constexpr std::size_t kFirstByteColumn = 1;  // after the colon

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The lines as the loader's reader splits them: at each line feed, one carriage return before
// it dropped; a last line without a line feed counts when it holds anything.
template <typename Visit>
void ForEachLine(std::string_view text, Visit visit) {
  int number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!visit(++number, line)) return;
    if (end == std::string_view::npos) return;
    text.remove_prefix(end + 1);
  }
}

std::string Prefix(const std::string& shownName, int line) {
  return shownName + " line " + std::to_string(line) + ": ";
}

std::string Hex2(unsigned value) {
  char text[4];
  std::snprintf(text, sizeof text, "%02X", value & 0xFFu);
  return text;
}

// The fault of one record the loader reads (its length field already read as length).
std::optional<std::string> CheckRecordSum(std::string_view line, unsigned length) {
  const std::size_t checksumColumn = kFirstByteColumn + 2 * (4 + length);
  if (line.size() < checksumColumn + 2) {
    return "the record ends before its checksum (" + std::to_string(line.size()) + " characters, a record of " +
           std::to_string(length) + " data bytes has " + std::to_string(checksumColumn + 2) + ")";
  }
  unsigned sum = 0, checksum = 0;
  for (std::size_t column = kFirstByteColumn; column <= checksumColumn; column += 2) {
    const int high = DigitValue(line[column]), low = DigitValue(line[column + 1]);
    if (high < 0 || low < 0) {
      const std::size_t at = high < 0 ? column : column + 1;
      return "character " + std::to_string(at + 1) + " is not a hexadecimal digit, so the record cannot be summed";
    }
    const unsigned byte = static_cast<unsigned>(high << 4 | low);
    if (column == checksumColumn) checksum = byte;
    else sum += byte;
  }
  const unsigned expected = (0x100u - (sum & 0xFFu)) & 0xFFu;
  if (checksum == expected) return std::nullopt;
  return "the checksum is " + Hex2(checksum) + " but the record's bytes give " + Hex2(expected) +
         ": the file is damaged or was edited by hand";
}

}  // namespace

std::optional<std::string> CheckHelperLineEnds(std::string_view text, const std::string& shownName) {
  std::optional<std::string> fault;
  ForEachLine(text, [&](int number, std::string_view line) {
    if (line.find('\r') == std::string_view::npos) return true;
    fault = Prefix(shownName, number) +
            "a carriage return without a line feed (CR-only line ends, or a stray CR); the loader reads "
            "lines that end in LF or CR LF: convert the file, e.g. tr '\\r' '\\n' < IN > OUT";
    return false;
  });
  return fault;
}

std::optional<std::string> CheckHelperChecksums(std::string_view text, const std::string& shownName) {
  std::optional<std::string> fault;
  ForEachLine(text, [&](int number, std::string_view line) {
    HexRecord record;
    // A line the loader cannot read is refused by its own reading, with its own reason. A
    // record longer than the loader takes is summed first: a damaged length field is the
    // likelier cause, and the checksum tells.
    const auto unread = ParseHexRecord(line, number, record);
    if (unread && unread->fault != HexFault::TooManyDataBytes) return false;
    if (auto sumFault = CheckRecordSum(line, record.length)) {
      fault = Prefix(shownName, number) + *sumFault;
      return false;
    }
    return !unread && record.type == kHexDataRecordType;
  });
  return fault;
}

}  // namespace qm520cli
