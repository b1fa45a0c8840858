/*
 * Checks the Intel HEX reader at two levels: ParseHexRecord on single lines, and ScanHexRecords on
 * whole lists of lines. The single line tables pair a line with the fields it must yield or with
 * the exact message that DescribeHexLineError must build from the returned error. The scan tests
 * feed lines through a counting source, so they can check which records reach the callback and
 * also how far the scan reads before it stops.
 */
#include "updater/transfer/intel_hex_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/transfer/hex_lines.h"

namespace {

struct GoodLine {
  const char* name;
  std::string line;
  BYTE type;
  WORD address;
  std::vector<BYTE> data;  // compared for data records only
};

void PrintTo(const GoodLine& row, std::ostream* out) { *out << row.name; }

class HexRecordGoodLine : public testing::TestWithParam<GoodLine> {};

TEST_P(HexRecordGoodLine, ReadsTheFields) {
  const GoodLine& row = GetParam();
  HexRecord record;
  // An empty optional means success. The line number 7 is used only to label an error, so its
  // value does not matter here.
  ASSERT_FALSE(ParseHexRecord(row.line, 7, record).has_value());
  EXPECT_EQ(record.type, row.type);
  EXPECT_EQ(record.address, row.address);
  // For other types the parser need not fill in the data, so length and data are left unchecked.
  if (row.type == kHexDataRecordType) {
    ASSERT_EQ(record.length, row.data.size());
    EXPECT_EQ(std::vector<BYTE>(record.data.begin(), record.data.begin() + record.length), row.data);
  }
}

// The checksum is not needed and not compared, and digits after it are ignored, as in the lower
// case row. A data record needs 9 characters plus two for each data byte. 81 data bytes are the
// most that fit, which with a checksum makes 9 + 162 + 2 = 173 characters.
INSTANTIATE_TEST_SUITE_P(
    Lines, HexRecordGoodLine,
    testing::Values(
        GoodLine{"Data", ":0300300002337A1E", 0x00, 0x0030, {0x02, 0x33, 0x7A}},
        GoodLine{"LowerCase", ":03abcd00deadbeefff", 0x00, 0xABCD, {0xDE, 0xAD, 0xBE}},
        GoodLine{"MixedCase", ":02aBcD00dEaD00", 0x00, 0xABCD, {0xDE, 0xAD}},
        GoodLine{"WrongChecksumIgnored", ":0300300002337A00", 0x00, 0x0030, {0x02, 0x33, 0x7A}},
        GoodLine{"NoChecksum", ":0300300002337A", 0x00, 0x0030, {0x02, 0x33, 0x7A}},
        GoodLine{"ZeroLength", ":00123400BA", 0x00, 0x1234, {}},
        GoodLine{"ColumnZeroNotRead", "X0100000055AA", 0x00, 0x0000, {0x55}},
        GoodLine{"FullBuffer", DataLine(0x0100, std::vector<BYTE>(81, 0x5A)), 0x00, 0x0100,
                 std::vector<BYTE>(81, 0x5A)},
        GoodLine{"EndRecord", ":00000001FF", 0x01, 0x0000, {}},
        GoodLine{"EndRecordWithoutChecksum", ":00000001", 0x01, 0x0000, {}},
        // Other records need no data digits: only their type is looked at.
        GoodLine{"ExtendedLinearAddress", ":02000004", 0x04, 0x0000, {}},
        GoodLine{"StartAddress", ":0400000300000000F9", 0x03, 0x0000, {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadLine {
  const char* name;
  std::string line;
  std::string message;  // as the loader shows it for line 3
};

void PrintTo(const BadLine& row, std::ostream* out) { *out << row.name; }

class HexRecordBadLine : public testing::TestWithParam<BadLine> {};

TEST_P(HexRecordBadLine, NamesTheLineAndTheFault) {
  HexRecord record;
  const std::optional<HexLineError> error = ParseHexRecord(GetParam().line, 3, record);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->line, 3);
  EXPECT_EQ(DescribeHexLineError("Vend_Ax.hex", *error), GetParam().message);
}

// Characters count from 1, the colon being the first. DataCut claims 3 bytes, so it needs 9 + 6 =
// 15 characters and has 14. LongestLength has no data at all and still gets the message about its
// count, so the count is judged before the data is missed; the 82 byte row, 175 characters long,
// likewise gets that message and not the one about line length. The control character literal is
// split because "\0" followed by digits would be read as one octal escape.
INSTANTIATE_TEST_SUITE_P(
    Lines, HexRecordBadLine,
    testing::Values(
        BadLine{"Empty", "", "Vend_Ax.hex line 3: the line has 0 characters, its record needs 9."},
        BadLine{"NoType", ":030030", "Vend_Ax.hex line 3: the line has 7 characters, its record needs 9."},
        BadLine{"DataCut", ":0300300002337", "Vend_Ax.hex line 3: the line has 14 characters, its record needs 15."},
        BadLine{"LetterInData", ":030030000G337A1E",
                "Vend_Ax.hex line 3: character 11 is 'G', not a hexadecimal digit."},
        BadLine{"LetterInType", ":000000X1FF",
                "Vend_Ax.hex line 3: character 8 is 'X', not a hexadecimal digit."},
        BadLine{"SpaceInLength", ": 3003000",
                "Vend_Ax.hex line 3: character 2 is ' ', not a hexadecimal digit."},
        BadLine{"SignInAddress", ":03-03000022337A1E",
                "Vend_Ax.hex line 3: character 4 is '-', not a hexadecimal digit."},
        BadLine{"ControlCharacter", std::string(":0300\0" "00002337A1E", 17),
                "Vend_Ax.hex line 3: character 6 is 0x00, not a hexadecimal digit."},
        BadLine{"CarriageReturnInData", ":03003000\r2337A1E",
                "Vend_Ax.hex line 3: character 10 is 0x0D, not a hexadecimal digit."},
        BadLine{"BeyondTheBuffer", DataLine(0x0100, std::vector<BYTE>(82, 0x5A)),
                "Vend_Ax.hex line 3: the record has 82 data bytes, more than 81."},
        BadLine{"LongestLength", ":FF000000",
                "Vend_Ax.hex line 3: the record has 255 data bytes, more than 81."},
        // The longest record is 173 characters, whatever the fields of a longer line claim.
        BadLine{"OneCharacterPastTheLongestRecord", DataLine(0x0100, std::vector<BYTE>(81, 0x5A)) + "0",
                "Vend_Ax.hex line 3: the line has more than 173 characters, the length of the longest record."},
        BadLine{"EndRecordWithATail", kEndLine + std::string(200, ' '),
                "Vend_Ax.hex line 3: the line has more than 173 characters, the length of the longest record."}),
    [](const auto& info) { return std::string(info.param.name); });

// A line source over a list of lines that counts how often it was asked.
class Lines {
 public:
  // Takes its own copy of the list, so the caller may pass a temporary.
  explicit Lines(std::vector<std::string> lines) : lines_(std::move(lines)) {}
  HexLineSource Source() {
    // Captures this, so the Lines object must outlive the source made from it.
    return [this](std::string& line) {
      ++reads_;
      // Counted before the end check, so a call that finds no more lines counts too.
      if (next_ == lines_.size()) return false;
      line = lines_[next_++];
      return true;
    };
  }
  int reads() const { return reads_; }

 private:
  std::vector<std::string> lines_;
  std::size_t next_ = 0;
  int reads_ = 0;
};

std::vector<WORD> ScannedAddresses(Lines& lines, HexScan& scan) {
  std::vector<WORD> addresses;
  // The callback gets only the data records, in file order. The scan result goes out through the
  // reference because the return value carries the addresses.
  scan = ScanHexRecords(lines.Source(), [&](const HexRecord& r) { addresses.push_back(r.address); });
  return addresses;
}

TEST(HexScan, CountsUpToTheEndRecordAndReadsNoFurther) {
  // The last entry would be a fault if it were read; the clean result and the read count of 4 show
  // that the scan stops at the end record.
  Lines lines({DataLine(0x0000, {1}), DataLine(0x0010, {2}), DataLine(0x0020, {3}), kEndLine, "garbage"});
  HexScan scan;
  EXPECT_EQ(ScannedAddresses(lines, scan), (std::vector<WORD>{0x0000, 0x0010, 0x0020}));
  // The end record is counted, although the callback does not see it.
  EXPECT_EQ(scan.lines, 4);
  EXPECT_FALSE(scan.error.has_value());
  EXPECT_EQ(lines.reads(), 4);
}

TEST(HexScan, AnyOtherRecordTypeEndsTheScan) {
  Lines lines({DataLine(0x0000, {1}), ":020000040000FA", DataLine(0x0010, {2}), kEndLine});
  HexScan scan;
  EXPECT_EQ(ScannedAddresses(lines, scan), (std::vector<WORD>{0x0000}));
  // The record of type 04 is counted as a line and ends the scan without an error, so the data
  // record behind it is never delivered.
  EXPECT_EQ(scan.lines, 2);
  EXPECT_FALSE(scan.error.has_value());
}

TEST(HexScan, EndOfFileBeforeAnEndRecordIsAFault) {
  Lines lines({DataLine(0x0000, {1}), DataLine(0x0010, {2})});
  HexScan scan;
  EXPECT_EQ(ScannedAddresses(lines, scan).size(), 2u);
  // The error is dereferenced below, so the test has to stop here if there is none.
  ASSERT_TRUE(scan.error.has_value());
  EXPECT_EQ(scan.lines, 2);
  EXPECT_EQ(DescribeHexLineError("Vend_Ax.hex", *scan.error),
            "Vend_Ax.hex line 3: the file ends before its end record.");

  Lines empty({});
  EXPECT_EQ(DescribeHexLineError("Vend_Ax.hex", *ScanHexRecords(empty.Source()).error),
            "Vend_Ax.hex line 1: the file ends before its end record.");
}

TEST(HexScan, StopsAtTheFirstFaultyLine) {
  Lines lines({DataLine(0x0000, {1}), DataLine(0x0010, {2}), ":0300", DataLine(0x0020, {3}), kEndLine});
  HexScan scan;
  // Records before the faulty line have already been delivered by the time the fault is found, so
  // a caller must not take a callback as proof that the whole file is good.
  EXPECT_EQ(ScannedAddresses(lines, scan).size(), 2u);
  ASSERT_TRUE(scan.error.has_value());
  EXPECT_EQ(scan.error->line, 3);
  EXPECT_EQ(scan.error->fault, HexFault::LineTooShort);
  // The third read returned the faulty line, and nothing after it was asked for.
  EXPECT_EQ(lines.reads(), 3);
}

}  // namespace
