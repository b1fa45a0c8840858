/*
 * Turns the lines of a hex firmware file into records and reports the first fault as a value. The
 * scan pulls lines from its caller's source, parses each into one reused record and hands data
 * records to the sink as it goes, so the records before a faulty line have already been delivered.
 * A caller that must load nothing from a faulty file therefore scans once without a sink, rewinds
 * its source and scans again with one.
 */
#include "updater/transfer/intel_hex_record.h"

#include <cstdio>

namespace {

constexpr std::size_t kLengthColumn = 1;
constexpr std::size_t kAddressColumn = 3;
constexpr std::size_t kTypeColumn = 7;
constexpr std::size_t kDataColumn = 9;

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Converts digits columns [column, column + digits) of a line known to hold them.
std::optional<HexLineError> ReadField(std::string_view line, int lineNumber, std::size_t column,
                                      std::size_t digits, unsigned& value) {
  value = 0;
  for (std::size_t i = column; i < column + digits; ++i) {
    const int digit = HexDigitValue(line[i]);
    if (digit < 0) {
      HexLineError error{.fault = HexFault::NotHexDigit, .line = lineNumber};
      error.position = i + 1;
      error.character = line[i];
      return error;
    }
    // Each digit adds four bits, high digit first: "1A" gives 1, then 1 * 16 + 10 = 26.
    value = value << 4 | static_cast<unsigned>(digit);
  }
  return std::nullopt;
}

// Has to pass before ReadField is called on those columns, since ReadField indexes the line
// without a bounds check.
std::optional<HexLineError> RequireLength(std::string_view line, int lineNumber,
                                          std::size_t needed) {
  if (line.size() >= needed) return std::nullopt;
  HexLineError error{.fault = HexFault::LineTooShort, .line = lineNumber};
  error.needed = needed;
  error.length = line.size();
  return error;
}

std::string Printable(char c) {
  // As unsigned char a byte such as 0xE9 stays 233; a negative char would print as more than two
  // hex digits.
  const auto byte = static_cast<unsigned char>(c);
  char text[8];
  if (byte >= 0x20 && byte < 0x7F) {
    std::snprintf(text, sizeof text, "'%c'", c);
  } else {
    std::snprintf(text, sizeof text, "0x%02X", byte);
  }
  return text;
}

}  // namespace

std::optional<HexLineError> ParseHexRecord(std::string_view line, int lineNumber, HexRecord& record) {
  if (auto error = RequireLength(line, lineNumber, kDataColumn)) return error;
  unsigned length = 0, address = 0, type = 0;
  if (auto error = ReadField(line, lineNumber, kLengthColumn, 2, length)) return error;
  if (auto error = ReadField(line, lineNumber, kAddressColumn, 4, address)) return error;
  if (auto error = ReadField(line, lineNumber, kTypeColumn, 2, type)) return error;
  record.length = static_cast<BYTE>(length);
  record.address = static_cast<WORD>(address);
  record.type = static_cast<BYTE>(type);
  const bool dataRecord = record.type == kHexDataRecordType;
  // Checked before any data byte is stored: the two-digit length can claim up to 255 bytes, but
  // record.data holds 81.
  if (dataRecord && length > kHexRecordBufferSize) {
    HexLineError error{.fault = HexFault::TooManyDataBytes, .line = lineNumber};
    error.dataBytes = length;
    return error;
  }
  // Whatever its fields say, no record is longer than this: the rest of such a line was never
  // read, so nothing of it may be taken.
  if (line.size() > kHexMaxLineLength) {
    HexLineError error{.fault = HexFault::LineTooLong, .line = lineNumber};
    error.length = line.size();
    return error;
  }
  if (!dataRecord) return std::nullopt;

  // A length of 16 needs 9 + 2 * 16 = 41 characters; the checksum after them is not demanded.
  if (auto error = RequireLength(line, lineNumber, kDataColumn + 2 * length)) return error;
  for (std::size_t i = 0; i < length; ++i) {
    unsigned byte = 0;
    if (auto error = ReadField(line, lineNumber, kDataColumn + 2 * i, 2, byte)) return error;
    record.data[i] = static_cast<BYTE>(byte);
  }
  return std::nullopt;
}

HexScan ScanHexRecords(const HexLineSource& nextLine, const HexDataRecordSink& onDataRecord) {
  HexScan scan;
  HexRecord record;
  std::string line;
  for (;;) {
    if (!nextLine(line)) {
      scan.error = HexLineError{.fault = HexFault::NoEndRecord, .line = scan.lines + 1};
      return scan;
    }
    ++scan.lines;
    if ((scan.error = ParseHexRecord(line, scan.lines, record))) return scan;
    // Any type other than 0 ends the scan without a fault, so the lines after it are not read and
    // the sink never sees that record.
    if (record.type != kHexDataRecordType) return scan;
    if (onDataRecord) onDataRecord(record);
  }
}

std::string DescribeHexLineError(std::string_view fileName, const HexLineError& error) {
  std::string text = std::string(fileName) + " line " + std::to_string(error.line) + ": ";
  switch (error.fault) {
    case HexFault::LineTooShort:
      text += "the line has " + std::to_string(error.length) + " characters, its record needs " +
              std::to_string(error.needed) + ".";
      break;
    case HexFault::NotHexDigit:
      text += "character " + std::to_string(error.position) + " is " + Printable(error.character) +
              ", not a hexadecimal digit.";
      break;
    case HexFault::TooManyDataBytes:
      text += "the record has " + std::to_string(error.dataBytes) + " data bytes, more than " +
              std::to_string(kHexRecordBufferSize) + ".";
      break;
    case HexFault::NoEndRecord:
      text += "the file ends before its end record.";
      break;
    case HexFault::LineTooLong:
      // Gives the limit and not error.length, because a reader stops at kHexLineReadLimit and the
      // line's real length is unknown.
      text += "the line has more than " + std::to_string(kHexMaxLineLength) +
              " characters, the length of the longest record.";
      break;
  }
  return text;
}
