// The RAM loader on the emulated chip: what the chip receives for each kind of HEX file, and
// what the window is told.
#include <utility>

#include "tests/transfer/transfer_fixture.h"

namespace {

using Download = std::pair<std::uint16_t, Bytes>;

// A row with an error text expects no range or steps, so its line count stays 0 and is not
// compared. A row without one must load and end in the loaded status.
struct LoaderCase {
  const char* name;
  std::string file;
  std::vector<Download> downloads;  // in the order the chip receives them
  int lines = 0;                    // the progress range's upper bound when the file loads
  std::string error;                // the message for a file that loads nothing
};

// Gives the line a checksum other than its own: 00, or 01 where it already ends in 00. The line
// needs at least two characters, or the position wraps and replace throws.
std::string WithWrongChecksum(std::string line) {
  line.replace(line.size() - 2, 2, line.substr(line.size() - 2) == "00" ? "01" : "00");
  return line;
}

const Bytes kCode0{0x02, 0x00, 0x80};
const Bytes kCode1{0x75, 0x81, 0x5F};
const Bytes kCode2{0x80, 0xFE};

// The second record ends at 0x0082 and the third starts at 0x0083. They touch, yet the default
// load must still send them as two downloads.
const std::vector<std::string> kThreeRecords{DataLine(0x0000, kCode0), DataLine(0x0080, kCode1),
                                             DataLine(0x0083, kCode2), kEndLine};
const std::vector<Download> kThreeDownloads{{0x0000, kCode0}, {0x0080, kCode1}, {0x0083, kCode2}};

// The address 00AB and the data DEADBEEF put letter digits in both fields, so a parser that takes
// only capitals would fail here.
std::string LowerCaseFile() {
  return JoinLines({HexLine(0x00AB, 0, {0xDE, 0xAD, 0xBE, 0xEF}, false), HexLine(0, 1, {}, false)});
}

// Follows the reason in the text of each refused file, on a line of its own within the same
// message.
const std::string kNotLoaded = "\nThe helper firmware was not loaded.";

// The line count includes the record that ends the load: three data records and the end record
// give 4. A type 04 record also ends it, so that row counts 2 and the data behind it is not sent.
// A record needs 9 + 2n characters for n data bytes, and the checksum may be absent: 3 bytes need
// 15. With 81 bytes and a checksum the longest is 9 + 162 + 2 = 173. Lines and characters in the
// messages count from 1, and a missing end record is reported one line past the last.
std::vector<LoaderCase> LoaderCases() {
  return {
      {"ThreeDataRecords", JoinLines(kThreeRecords), kThreeDownloads, 4, ""},
      {"WindowsLineEnds", JoinLines(kThreeRecords, "\r\n"), kThreeDownloads, 4, ""},
      {"LastLineWithoutLineEnd", JoinLines(kThreeRecords).substr(0, JoinLines(kThreeRecords).size() - 1),
       kThreeDownloads, 4, ""},
      {"ZeroLengthRecord", JoinLines({DataLine(0x0000, kCode0), DataLine(0x0040, {}), kEndLine}),
       {{0x0000, kCode0}, {0x0040, {}}}, 3, ""},
      {"LowerCaseDigits", LowerCaseFile(), {{0x00AB, {0xDE, 0xAD, 0xBE, 0xEF}}}, 2, ""},
      {"WrongChecksums",
       JoinLines({WithWrongChecksum(DataLine(0x0000, kCode0)), WithWrongChecksum(DataLine(0x0080, kCode1)),
                  WithWrongChecksum(kEndLine)}),
       {{0x0000, kCode0}, {0x0080, kCode1}}, 3, ""},
      // Edited by hand: a data byte changed, a checksum left off; loaded as it stands.
      {"HandEditedWithoutChecksums",
       JoinLines({DataLine(0x0000, kCode0).substr(0, 15), WithWrongChecksum(DataLine(0x0080, {0x75, 0x81, 0x60})),
                  ":00000001"}),
       {{0x0000, kCode0}, {0x0080, {0x75, 0x81, 0x60}}}, 3, ""},
      {"FileOrderWhateverTheAddress", JoinLines({DataLine(0x0100, kCode1), DataLine(0x0000, kCode0), kEndLine}),
       {{0x0100, kCode1}, {0x0000, kCode0}}, 3, ""},
      {"FullRecordBuffer", JoinLines({DataLine(0x0200, Bytes(81, 0xA5)), kEndLine}), {{0x0200, Bytes(81, 0xA5)}}, 2, ""},
      {"Type04InTheMiddle",
       JoinLines({DataLine(0x0000, kCode0), ":020000040000FA", DataLine(0x0080, kCode1), kEndLine}),
       {{0x0000, kCode0}}, 2, ""},
      {"LinesAfterTheEndRecordUnread", JoinLines({DataLine(0x0000, kCode0), kEndLine, "not a record"}),
       {{0x0000, kCode0}}, 2, ""},
      {"NoEndRecord", JoinLines({DataLine(0x0000, kCode0), DataLine(0x0080, kCode1)}), {}, 0,
       "Vend_Ax.hex line 3: the file ends before its end record." + kNotLoaded},
      {"EmptyFile", "", {}, 0, "Vend_Ax.hex line 1: the file ends before its end record." + kNotLoaded},
      {"LineTooShort", JoinLines({DataLine(0x0000, kCode0), ":0300800075", kEndLine}), {}, 0,
       "Vend_Ax.hex line 2: the line has 11 characters, its record needs 15." + kNotLoaded},
      {"BlankLine", JoinLines({DataLine(0x0000, kCode0), "", kEndLine}), {}, 0,
       "Vend_Ax.hex line 2: the line has 0 characters, its record needs 9." + kNotLoaded},
      {"NonHexDigit", JoinLines({DataLine(0x0000, kCode0), DataLine(0x0080, kCode1), ":02008300Z0FEFF", kEndLine}),
       {}, 0, "Vend_Ax.hex line 3: character 10 is 'Z', not a hexadecimal digit." + kNotLoaded},
      // A megabyte without a line end: the loader reads no more of it than the longest record.
      {"LineLongerThanAnyRecord",
       JoinLines({DataLine(0x0000, kCode0), DataLine(0x0080, kCode1) + std::string(1 << 20, '0'), kEndLine}), {}, 0,
       "Vend_Ax.hex line 2: the line has more than 173 characters, the length of the longest record." + kNotLoaded},
      {"MoreThanTheRecordBuffer", JoinLines({DataLine(0x0000, kCode0), DataLine(0x0100, Bytes(82, 0xA5)), kEndLine}),
       {}, 0, "Vend_Ax.hex line 2: the record has 82 data bytes, more than 81." + kNotLoaded},
  };
}

void PrintTo(const LoaderCase& row, std::ostream* out) { *out << row.name; }

// Takes WithParamInterface because TransferTest already derives from testing::Test; TestWithParam
// would bring in a second Test base.
class RamLoaderFiles : public TransferTest, public testing::WithParamInterface<LoaderCase> {};

TEST_P(RamLoaderFiles, SendsOneDownloadPerRecordBetweenHoldAndRelease) {
  const LoaderCase& row = GetParam();
  folder.Write(kHelperFirmwareFile, row.file);
  DownloadVendAx(view, folder.Prefix());

  // A refused file has no downloads in its row, so the chip must still see the hold and the
  // release, and nothing between them. Records before the faulty line are not sent either.
  std::vector<std::string> expectedControls{CpuHold()};
  for (const auto& [address, data] : row.downloads) expectedControls.push_back(RamDownload(address, data));
  expectedControls.push_back(CpuRelease());
  EXPECT_EQ(ControlsSeen(), expectedControls);
  EXPECT_FALSE(controller().CpuHeld());

  std::vector<std::string> expectedCalls{"status: Loading Vend_Ax.hex..."};
  if (row.error.empty()) {
    // The bar starts at 1 and moves one step per download, so it ends at its upper bound: with
    // three downloads, 1 + 3 = 4.
    expectedCalls.insert(expectedCalls.end(),
                         {"range: 0.." + std::to_string(row.lines), "step: 1", "pos: 1"});
    // A record without data is a download too and takes its step.
    expectedCalls.insert(expectedCalls.end(), row.downloads.size(), "stepit");
    expectedCalls.push_back("status: Vend_Ax loaded...");
    // Each record is in RAM; the last record for an address wins.
    const Bytes ram = controller().Ram();
    // Each download is compared with the RAM as it stands after the whole load, so a row must not
    // send different data to the same address twice.
    for (const auto& [address, data] : row.downloads) {
      EXPECT_EQ(Bytes(ram.begin() + address, ram.begin() + address + static_cast<std::ptrdiff_t>(data.size())), data);
    }
  } else {
    expectedCalls.push_back("error: " + row.error);
  }
  EXPECT_EQ(view.calls, expectedCalls);
}

// The row names become test names, so they must be unique and made of characters that gtest
// accepts.
INSTANTIATE_TEST_SUITE_P(Files, RamLoaderFiles, testing::ValuesIn(LoaderCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Going on matters most for the release: stopping at the first failure would leave out the later
// records and the request that lets the CPU run.
TEST_F(TransferTest, LoaderGoesOnAfterAFailedHoldAndAFailedDownload) {
  folder.Write(kHelperFirmwareFile, JoinLines(kThreeRecords));
  // The hold and the first download stall.
  controller().ArmFault(qm520emu::Fault::Stall, qm520emu::FaultTarget::Control, 2);
  const PassOutcome outcome = DownloadVendAx(view, folder.Prefix());
  // The first failure is the one told, and the pass says it went on past it.
  EXPECT_EQ(outcome.end, PassEnd::Refused);
  // The first failure is the hold, which belongs to no record, so there is no address to give.
  EXPECT_EQ(outcome.at, std::nullopt);
  EXPECT_TRUE(outcome.wentOn);

  EXPECT_EQ(view.errors, std::vector<std::string>{"Could not reset CPU!!!"});
  // The stalled download counts as a step too, so the bar still reaches its end.
  EXPECT_EQ(view.steps, 3);
  EXPECT_EQ(view.LastStatus(), "Vend_Ax loaded...");
  const Bytes ram = controller().Ram();
  EXPECT_EQ(Bytes(ram.begin() + 0x0080, ram.begin() + 0x0083), kCode1);
  EXPECT_EQ(Bytes(ram.begin() + 0x0083, ram.begin() + 0x0085), kCode2);
  // This holds only because the RAM does not already contain these bytes after the fixture's power
  // cycle.
  EXPECT_NE(Bytes(ram.begin(), ram.begin() + 3), kCode0);
  EXPECT_FALSE(controller().CpuHeld());
  EXPECT_EQ(g_bLastResult, 1);  // the release went through
}

// The last argument of ArmFault lets two transfers pass, the hold and the record at 0x0000, before
// the single stall.
TEST_F(TransferTest, LoaderTellsTheFirstRecordThatFailedAndThatItWentOn) {
  folder.Write(kHelperFirmwareFile, JoinLines(kThreeRecords));
  // The hold goes through; the second record (at 0x0080) stalls.
  controller().ArmFault(qm520emu::Fault::Stall, qm520emu::FaultTarget::Control, 1, 2);
  const PassOutcome outcome = DownloadVendAx(view, folder.Prefix());
  EXPECT_EQ(outcome.end, PassEnd::Refused);
  EXPECT_EQ(outcome.at, std::optional<std::uint32_t>(0x0080));
  EXPECT_TRUE(outcome.wentOn);
  // Unlike a failed hold, a failed download shows no message; only the returned outcome tells of
  // it.
  EXPECT_TRUE(view.errors.empty());
  EXPECT_EQ(view.LastStatus(), "Vend_Ax loaded...");
  const Bytes ram = controller().Ram();
  EXPECT_EQ(Bytes(ram.begin(), ram.begin() + 3), kCode0);
  EXPECT_NE(Bytes(ram.begin() + 0x0080, ram.begin() + 0x0083), kCode1);
  EXPECT_EQ(Bytes(ram.begin() + 0x0083, ram.begin() + 0x0085), kCode2);

  // A load that ran clean, or that could not start, went on past nothing.
  EXPECT_FALSE(DownloadVendAx(view, folder.Prefix()).wentOn);
  // The single fault was used up by the first load, so the second one ran clean. Now the
  // controller goes away, and the load ends before it has anything to go on past. SetUp plugs the
  // controller in again for the next test.
  controller().Unplug();
  const PassOutcome gone = DownloadVendAx(view, folder.Prefix());
  EXPECT_EQ(gone.end, PassEnd::Gone);
  EXPECT_FALSE(gone.wentOn);
}

TEST_F(TransferTest, LoaderWithoutItsFileTouchesNoDevice) {
  DownloadVendAx(view, folder.Prefix());
  EXPECT_EQ(view.calls, (std::vector<std::string>{"status: Loading Vend_Ax.hex...",
                                                  "error: Could not find Vend_Ax file!!!"}));
  // Not even the hold is sent, so a missing file leaves the running firmware undisturbed.
  EXPECT_EQ(controller().TransferCount(), 0u);
}

// A helper firmware that is a FIFO nobody writes or endless zeros is refused before anything
// reaches the chip.
TEST_F(TransferTest, LoaderRefusesAFileThatIsNotARegularFile) {
  const std::string path = folder.File(kHelperFirmwareFile);
  for (const NotRegular kind : {NotRegular::Fifo, NotRegular::LinkToDevZero}) {
    SCOPED_TRACE(NameOf(kind));
    ASSERT_TRUE(folder.Put(kHelperFirmwareFile, kind));
    // Both kinds share one view, so the first kind's calls have to go before the second is
    // compared. The transfer log is not cleared, so its count of 0 covers both.
    view.calls.clear();
    DownloadVendAx(view, folder.Prefix());
    EXPECT_EQ(view.calls,
              (std::vector<std::string>{"status: Loading Vend_Ax.hex...",
                                        "error: Vend_Ax.hex is not a regular file (a FIFO, a device or a socket): " +
                                            path + kNotLoaded}));
    EXPECT_EQ(controller().TransferCount(), 0u);
  }
}

// The file here is good, so the message can come only from opening the device. The driver handle
// must be null afterwards.
TEST_F(TransferTest, LoaderWithoutController) {
  folder.Write(kHelperFirmwareFile, JoinLines(kThreeRecords));
  controller().Unplug();
  DownloadVendAx(view, folder.Prefix());
  EXPECT_EQ(view.calls, (std::vector<std::string>{"status: Loading Vend_Ax.hex...",
                                                  "error: Failed to open USB port!!!"}));
  EXPECT_EQ(g_hDriver, nullptr);
}

}  // namespace
