// How qm520 and the updater's dialog take the same helper files: qm520 checks every record's
// checksum and refuses what the loader cannot read; the dialog's loader never reads a checksum.
#include <gtest/gtest.h>

#include "cli/files/update_files.h"
#include "platform/ui/file/afx_file.h"
#include "tests/transfer/hex_lines.h"
#include "tests/transfer/temp_folder.h"
#include "updater/transfer/intel_hex_record.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

const std::string kData1 = DataLine(0x0000, {0x02, 0x00, 0x80});
const std::string kData2 = DataLine(0x0080, {0x75, 0x81, 0x5F});

// A line with its first data byte changed: its checksum no longer matches.
std::string FlipFirstDataDigit(std::string line) {
  line[9] = line[9] == '0' ? '1' : '0';
  return line;
}

std::string WithLength(std::string line, const char* length) {
  line.replace(1, 2, length);
  return line;
}

struct HelperTextCase {
  const char* name;
  std::string text;
  const char* qm520;        // part of qm520's refusal; "" when it takes the file
  const char* qm520Forced;  // the same with --force-helper-checksum
  bool dialogReads;         // the dialog's loader reads it to its end record without a fault
};

void PrintTo(const HelperTextCase& c, std::ostream* os) { *os << c.name; }

const char* const kOk = "";

std::vector<HelperTextCase> Cases() {
  const std::string flipped = FlipFirstDataDigit(kData2);
  return {
      {"Good", JoinLines({kData1, kData2, kEndLine}), kOk, kOk, true},
      {"CrLfLineEnds", JoinLines({kData1, kData2, kEndLine}, "\r\n"), kOk, kOk, true},
      {"LowerCaseDigits", JoinLines({HexLine(0x00AB, 0, {0xDE, 0xAD}, false), kEndLine}), kOk, kOk, true},
      {"DataByteChanged", JoinLines({kData1, flipped, kEndLine}),
       "helper.hex line 2: the checksum is 28 but the record's bytes give 98", kOk, true},
      {"EndRecordChecksumWrong", JoinLines({kData1, kData2, ":00000001FE"}),
       "helper.hex line 3: the checksum is FE but the record's bytes give FF", kOk, true},
      {"NoChecksum", JoinLines({kData1.substr(0, kData1.size() - 2), kEndLine}),
       "helper.hex line 1: the record ends before its checksum (15 characters, a record of 3 data bytes has 17)", kOk,
       true},
      // A damaged length field reads as an overlong record; its checksum is what tells.
      {"LengthFieldDamaged", JoinLines({WithLength(kData1, "93"), kEndLine}),
       "helper.hex line 1: the record ends before its checksum", "the record has 147 data bytes, more than 81", false},
      {"LinesAfterTheEndRecordUnjudged", JoinLines({kData1, kEndLine, "", "notes: " + flipped}), kOk, kOk, true},
      {"BlankLineBeforeTheEnd", JoinLines({kData1, "", kEndLine}),
       "helper.hex line 2: a blank line before the end record", "helper.hex line 2: a blank line", false},
      {"BlanksAfterTheEnd", JoinLines({kData1, kEndLine, "", "  "}), kOk, kOk, true},
      {"CrOnlyLineEnds", JoinLines({kData1, kData2, kEndLine}, "\r"),
       "helper.hex line 1: a carriage return without a line feed", "line 1: a carriage return", false},
      {"StrayCr", JoinLines({kData1, kData2 + "\r", kEndLine}, "\r\n"), "helper.hex line 2: a carriage return",
       "line 2", true},
      {"RecordOf81Bytes", JoinLines({DataLine(0x0100, Bytes(81, 0xA5)), kEndLine}), kOk, kOk, true},
      {"RecordOf255Bytes", JoinLines({DataLine(0x0100, Bytes(255, 0xA5)), kEndLine}),
       "helper.hex line 1: the record has 255 data bytes, more than 81. The loader's record buffer holds 81",
       "-Output_Block_Size=16", false},
  };
}

class HelperText : public testing::TestWithParam<HelperTextCase> {};

std::string Verdict(const TempFolder& root, bool forced) {
  qm520cli::StagingFolder folder;
  std::string error;
  EXPECT_TRUE(folder.Create(error)) << error;
  qm520cli::StagedFiles files;
  const auto fault = qm520cli::StageUpdateFiles(root.File("helper.hex"), root.File("image.bin"), root.Prefix(),
                                                folder, files, forced);
  return fault ? *fault : "";
}

TEST_P(HelperText, Qm520RefusesWithTheLineAndTheDialogReadsAsItAlwaysDid) {
  const HelperTextCase& c = GetParam();
  TempFolder root;
  root.Write("helper.hex", c.text);
  root.Write("image.bin", std::string("\xC0\xB4\x04\x13\x86\x00\x00\x00", 8));

  const std::string refusal = Verdict(root, false);
  if (*c.qm520 == '\0') {
    EXPECT_EQ(refusal, "");
  } else {
    EXPECT_NE(refusal.find(c.qm520), std::string::npos) << refusal;
  }
  const std::string forced = Verdict(root, true);
  if (*c.qm520Forced == '\0') {
    EXPECT_EQ(forced, "");
  } else {
    EXPECT_NE(forced.find(c.qm520Forced), std::string::npos) << forced;
    EXPECT_EQ(forced.find(qm520cli::kForceHelperChecksumOption), std::string::npos) << forced;
  }
  // Only a checksum refusal is overridden, and it says by what.
  const bool checksumRefusal = !refusal.empty() && forced != refusal;
  EXPECT_EQ(refusal.find(std::string("; ") + qm520cli::kForceHelperChecksumOption + " loads it anyway") !=
                std::string::npos,
            checksumRefusal)
      << refusal;

  // The dialog's loader reads the file line by line in text mode, as it always did.
  CStdioFile file;
  ASSERT_TRUE(file.Open(root.File("helper.hex").c_str(), CFile::modeRead | CFile::typeText));
  const HexScan scan = ScanHexRecords([&file](std::string& line) { return file.ReadString(line, kHexLineReadLimit); });
  EXPECT_EQ(!scan.error, c.dialogReads) << (scan.error ? DescribeHexLineError("helper.hex", *scan.error) : "");
}

INSTANTIATE_TEST_SUITE_P(Files, HelperText, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<HelperTextCase>& info) { return std::string(info.param.name); });

}  // namespace
