// Intel HEX records as the RAM loader reads them: fixed columns counted from 0 (1-2 the data
// length, 3-6 the load address, 7-8 the record type, from 9 two digits per data byte), either
// case; column 0 and the checksum are not read. Pure: no file, no device.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/win32/win32.h"

// The loader's record buffer: no record may carry more data bytes than this.
constexpr std::size_t kHexRecordBufferSize = 81;
constexpr BYTE kHexDataRecordType = 0x00;
// The longest record there can be: colon, length, address, type, the buffer's worth of data
// bytes and the checksum. A longer line is faulty.
constexpr std::size_t kHexMaxLineLength = 1 + 2 + 4 + 2 + 2 * kHexRecordBufferSize + 2;
// What a reader takes of one line: the longest record, a carriage return, and one character
// more to tell an overlong line; the rest of such a line is never read.
constexpr std::size_t kHexLineReadLimit = kHexMaxLineLength + 2;

struct HexRecord {
  BYTE length = 0;
  WORD address = 0;
  BYTE type = 0;
  // A data record's bytes from the start; other records leave it as it was.
  std::array<BYTE, kHexRecordBufferSize> data{};
};

enum class HexFault {
  LineTooShort,      // fewer characters than the record's fields need
  NotHexDigit,       // a field holds a character that is no hexadecimal digit
  TooManyDataBytes,  // a data record longer than the record buffer
  NoEndRecord,       // the file ends before a record that is not a data record
  LineTooLong,       // more characters than the longest record has
};

struct HexLineError {
  HexFault fault = HexFault::LineTooShort;
  int line = 0;                // counted from 1
  std::size_t needed = 0;      // LineTooShort: characters the fields need
  std::size_t length = 0;      // LineTooShort: characters the line has
  std::size_t position = 0;    // NotHexDigit: counted from 1
  char character = 0;          // NotHexDigit
  std::size_t dataBytes = 0;   // TooManyDataBytes
};

// Reads one line as a record. A data record's bytes go into record.data; any other record needs
// only its length, address and type fields.
std::optional<HexLineError> ParseHexRecord(std::string_view line, int lineNumber, HexRecord& record);

// Gives the next line without its line end, at most kHexLineReadLimit characters of it; false at
// the end of the file.
using HexLineSource = std::function<bool(std::string& line)>;
using HexDataRecordSink = std::function<void(const HexRecord& record)>;

struct HexScan {
  int lines = 0;  // lines read, the one that ended the scan included
  std::optional<HexLineError> error;
};

// Reads records up to and including the first one that is not a data record, handing each data
// record to onDataRecord (when given) in file order. Stops at the first faulty line and at the
// end of the file, which is a fault (NoEndRecord) because the file is then incomplete.
HexScan ScanHexRecords(const HexLineSource& nextLine, const HexDataRecordSink& onDataRecord = {});

// One sentence naming the file and the line, e.g. "Vend_Ax.hex line 3: ...".
std::string DescribeHexLineError(std::string_view fileName, const HexLineError& error);
