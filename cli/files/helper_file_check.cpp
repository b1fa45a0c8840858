/*
 * Predicts what the RAM loader would make of a helper file and returns one fault as text, or
 * nothing. CheckHelperFile reads the file in a single pass: ScanHexRecords takes the lines up to
 * the one that ends the scan, and CheckAfterStop goes on from the same file position. An
 * unreadable line is reported first, then a data record outside the chip's RAM, then data after
 * the stop, and last a file without data.
 */
#include "cli/files/helper_file_check.h"

#include <cstdio>

#include "fx2image/boot_image_layout.h"
#include "fx2image/count_text.h"
#include "platform/ui/file/afx_file.h"

namespace qm520cli {

namespace {

constexpr BYTE kHexEndRecordType = 0x01;

std::string LinePrefix(const std::string& shownName, int line) {
  return shownName + " line " + std::to_string(line) + ": ";
}

std::string TypeText(BYTE type) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", type);
  return std::string("a record of type ") + text + " (" + HexRecordTypeName(type) + ")";
}

// A data record the loader sends but the chip has no memory for.
std::optional<std::string> CheckDataRecord(const std::string& shownName, int line, const HexRecord& record) {
  if (fx2image::IsLoadableMemory(record.address, record.length)) return std::nullopt;
  char range[32];
  // The range ends at the last byte, not after it: 16 bytes at 0x4000 show as 0x4000-0x400F. An
  // empty record shows its address twice, since taking 1 off a zero length would give the address
  // before it.
  std::snprintf(range, sizeof range, "0x%04X-0x%04X", record.address,
                record.address + (record.length ? record.length - 1u : 0u));
  return LinePrefix(shownName, line) + "the data record for " + range + " (" + fx2image::CountText(record.length, "byte") +
         ") is outside the chip's RAM (0x0000-0x3FFF, 0xE000-0xE1FF); the loader's request for it would "
         "fail unseen";
}

// The lines after the record the loader stopped at (line stopLine, of type stopType): a data
// record among them would not be loaded. Lines the loader never reads are not judged otherwise.
std::optional<std::string> CheckAfterStop(const std::string& shownName, int stopLine, BYTE stopType,
                                          const HexLineSource& nextLine) {
  std::string line;
  HexRecord record;
  for (int number = stopLine + 1; nextLine(line); ++number) {
    // ParseHexRecord returns a value for a fault, and the test stops there, so record is looked at
    // only after a good parse. Empty data records are passed over because no byte is lost with
    // them.
    if (ParseHexRecord(line, number, record) || record.type != kHexDataRecordType || record.length == 0) continue;
    std::string text = LinePrefix(shownName, stopLine);
    if (stopType == kHexEndRecordType) {
      return text + "the end record comes before the data record of line " + std::to_string(number) +
             ", which the loader would not load";
    }
    return text + TypeText(stopType) + ": the loader stops at the first record that is not a data record (00), " +
           "so it would not load the data from line " + std::to_string(number) +
           " on; write the file without extended-address records (srec_cat ... -address-length=2)";
  }
  return std::nullopt;
}

// The loader's reason for a line it cannot read, with what qm520 users can do about it.
std::string DescribeUnreadableLine(const std::string& shownName, const HexLineError& error,
                                   const std::string& line) {
  // An entirely empty line counts as blank too, since the search finds no character in it.
  if (error.fault == HexFault::LineTooShort && line.find_first_not_of(" \t") == std::string::npos) {
    return LinePrefix(shownName, error.line) +
           "a blank line before the end record; the loader stops at it and loads nothing: remove it";
  }
  std::string text = DescribeHexLineError(shownName, error);
  if (error.fault == HexFault::TooManyDataBytes) {
    text += " The loader's record buffer holds " + std::to_string(kHexRecordBufferSize) +
            ": write the file with shorter records (srec_cat ... -Output_Block_Size=16)";
  }
  return text;
}

}  // namespace

const char* HexRecordTypeName(BYTE type) {
  switch (type) {
    case 0x00: return "data";
    case 0x01: return "end of file";
    case 0x02: return "extended segment address";
    case 0x03: return "start segment address";
    case 0x04: return "extended linear address";
    case 0x05: return "start linear address";
    default: return "unknown";
  }
}

std::optional<std::string> CheckHelperFile(const std::string& path, const std::string& shownName) {
  CStdioFile file;
  if (!file.Open(path.c_str(), CFile::modeRead | CFile::typeText)) return shownName + ": cannot be read";
  try {
    // Captures the file by reference, so the scan and CheckAfterStop share one read position and
    // no line is read twice.
    const HexLineSource nextLine = [&file](std::string& line) { return file.ReadString(line, kHexLineReadLimit); };
    std::string lastLine;
    int dataLine = 0;
    std::optional<std::string> unloadable;
    const HexScan scan = ScanHexRecords(
        [&](std::string& line) {
          if (!nextLine(line)) return false;
          // Kept for after the scan: the blank-line test needs the text of the failing line, and
          // the stop record's type is read from it.
          lastLine = line;
          return true;
        },
        // Every line before the one that ends the scan is a data record.
        [&](const HexRecord& record) {
          // Data records fill the lines from 1 up to the stop without a gap, so this count is also
          // the current record's line number.
          ++dataLine;
          // The first such record is kept and the scan runs on, because an unreadable line further
          // down takes precedence over it.
          if (!unloadable) unloadable = CheckDataRecord(shownName, dataLine, record);
        });
    if (scan.error) return DescribeUnreadableLine(shownName, *scan.error, lastLine);
    if (unloadable) return unloadable;
    HexRecord stop;
    // The scan's callback gets data records only, so the line that ended the scan is parsed again
    // to learn its type.
    ParseHexRecord(lastLine, scan.lines, stop);
    if (auto lost = CheckAfterStop(shownName, scan.lines, stop.type, nextLine)) return lost;
    if (dataLine == 0) {
      return LinePrefix(shownName, scan.lines) + TypeText(stop.type) +
             " before any data record: the loader would load nothing";
    }
    return std::nullopt;
  } catch (const CFileException& error) {
    // A read that fails midway becomes a fault text like the others, so the caller has one result
    // to test.
    return error.GetErrorMessage();
  }
}

}  // namespace qm520cli
