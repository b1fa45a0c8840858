// qm520 update and verify against the emulated controllers: the written EEPROM equals the image,
// what the console shows, mismatches, bad files that send nothing, an unplug in the middle and
// the update that recovers from it, and -d.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <random>

#include "tests/cli/cli_test_env.h"
#include "tests/support/other_program_lock.h"
#include "tests/transfer/hex_lines.h"
#include "tests/transfer/temp_folder.h"

namespace {

using nlohmann::json;

std::vector<unsigned char> RandomImage(std::size_t size, unsigned seed = 520) {
  std::mt19937 random(seed);
  std::vector<unsigned char> image(size);
  for (auto& byte : image) byte = static_cast<unsigned char>(random());
  return image;
}

class UpdateTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    image_ = RandomImage(1000);
    folder_.Write("image.iic", image_);
  }

  std::vector<std::string> Files() const { return {"--helper", QM520_TEST_HELPER, "--image", folder_.File("image.iic")}; }
  CliRun Run(std::vector<std::string> args, bool terminal = false) const {
    for (const auto& file : Files()) args.push_back(file);
    return RunCli(args, terminal);
  }
  bool EepromHoldsImage(int controller) const {
    const auto eeprom = TestController(controller).Eeprom();
    return std::equal(image_.begin(), image_.end(), eeprom.begin());
  }
  // EEPROM write requests (vendor request 0xA2, host to device) the controller received.
  static std::size_t EepromWrites(int controller) {
    const auto controls = TestController(controller).Controls();
    return static_cast<std::size_t>(std::count_if(controls.begin(), controls.end(), [](const auto& record) {
      return record.request == 0xA2 && (record.requestType & 0x80) == 0;
    }));
  }

  TempFolder folder_;
  std::vector<unsigned char> image_;
};

TEST_F(UpdateTest, WritesTheImageAndShowsOneLinePerPassThenTheClosingNotice) {
  const CliRun run = Run({"update"});
  EXPECT_EQ(run.exit, 0) << run.err;
  EXPECT_TRUE(EepromHoldsImage(0));
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(Lines(run.err), (std::vector<std::string>{"Vend_Ax loaded... 100% 4/4 records",
                                                      "Done writing... 100% 1000/1000 bytes",
                                                      "Device Verified... 100% 1000/1000 bytes",
                                                      "INFORMATION: Turn off device and unplug usb cable."}));
  EXPECT_TRUE(TestController(1).Controls().empty());
}

TEST_F(UpdateTest, TheLargestImageIsWrittenWhole) {
  image_ = RandomImage(65535, 7);
  folder_.Write("image.iic", image_);
  const CliRun run = Run({"update", "--json"});
  EXPECT_EQ(run.exit, 0) << run.err;
  EXPECT_TRUE(EepromHoldsImage(0));
  const json report = json::parse(run.out);
  EXPECT_EQ(report["image_bytes"], 65535);
  EXPECT_EQ(report["verified"], true);
  EXPECT_EQ(report["image"], folder_.File("image.iic"));
  EXPECT_EQ(report["helper"], QM520_TEST_HELPER);
}

TEST_F(UpdateTest, OnATerminalEachPassIsAProgressBarRedrawnInPlace) {
  const CliRun run = Run({"update"}, true);
  EXPECT_EQ(run.exit, 0) << run.err;
  EXPECT_NE(run.err.find("\r\033[KWriting to device... [###"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("\r\033[KDone writing... [" + std::string(30, '#') + "] 100% 1000/1000 bytes\n"),
            std::string::npos);
  EXPECT_NE(run.err.find("\r\033[KDevice Verified... [" + std::string(30, '#') + "] 100% 1000/1000 bytes\n"),
            std::string::npos);
  // The percentage is redrawn as it moves, not at every chunk.
  const auto redraws = [&run] {
    std::size_t count = 0;
    for (std::size_t at = run.err.find("\r\033[K"); at != std::string::npos; at = run.err.find("\r\033[K", at + 1)) ++count;
    return count;
  }();
  EXPECT_GT(redraws, 20u);
  EXPECT_LT(redraws, 400u);
  EXPECT_EQ(Lines(run.err).back(), "INFORMATION: Turn off device and unplug usb cable.");
}

TEST_F(UpdateTest, AMismatchIsExitFiveWithTheVerifiersMessage) {
  TestController().CorruptEepromReadAt(37);
  for (const char* command : {"update", "verify"}) {
    const CliRun run = Run({command});
    EXPECT_EQ(run.exit, 5) << command << "\n" << run.err;
    // A plain box: the program's title is its caption.
    EXPECT_NE(run.err.find(": Byte: 5 at line#: 2 are not the same\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("qm520: " + std::string(command) + ": the EEPROM of instance 0 differs from " +
                           folder_.File("image.iic")),
              std::string::npos)
        << run.err;
  }
  const json report = json::parse(Run({"verify", "--json"}).out);
  EXPECT_EQ(report["verified"], false);
  EXPECT_EQ(report["mismatch"], true);
}

TEST_F(UpdateTest, VerifyReadsBackWithoutWriting) {
  ASSERT_EQ(Run({"update"}).exit, 0);
  TestController().PowerCycle();
  TestController().ClearLog();
  const CliRun run = Run({"verify", "--json"});
  EXPECT_EQ(run.exit, 0) << run.err;
  EXPECT_EQ(json::parse(run.out)["verified"], true);
  EXPECT_EQ(EepromWrites(0), 0u);
  EXPECT_NE(run.err.find("Device Verified... 100% 1000/1000 bytes\n"), std::string::npos);

  // Another image is not what the EEPROM holds.
  folder_.Write("image.iic", RandomImage(1000, 1));
  EXPECT_EQ(Run({"verify"}).exit, 5);
  EXPECT_TRUE(EepromHoldsImage(0));
}

TEST_F(UpdateTest, DeviceOptionUpdatesThatControllerOnly) {
  const auto eeprom0 = TestController(0).Eeprom();
  const CliRun run = Run({"-d", "1", "update"});
  EXPECT_EQ(run.exit, 0) << run.err;
  EXPECT_TRUE(EepromHoldsImage(1));
  EXPECT_EQ(TestController(0).Eeprom(), eeprom0);
  EXPECT_TRUE(TestController(0).Controls().empty());
  // And back to the first controller in the same process.
  EXPECT_EQ(Run({"update"}).exit, 0);
  EXPECT_TRUE(EepromHoldsImage(0));
}

TEST_F(UpdateTest, AnUnplugInTheMiddleFailsClearlyAndTheNextUpdateRecovers) {
  image_ = RandomImage(4000, 3);
  folder_.Write("image.iic", image_);
  TestController().UnplugAfter(120);
  const CliRun broken = Run({"update"});
  EXPECT_EQ(broken.exit, 1);
  EXPECT_FALSE(EepromHoldsImage(0));
  EXPECT_NE(broken.err.find("Writing to device..."), std::string::npos) << broken.err;
  EXPECT_NE(broken.err.find("(stopped)"), std::string::npos) << broken.err;
  const auto lines = Lines(broken.err);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "INFORMATION: Turn off device and unplug usb cable.");
  EXPECT_EQ(lines.back(),
            "qm520: update: the EEPROM of instance 0 was not verified: the controller failed or went away; "
            "run qm520 update again");

  TestController().Replug();
  const CliRun again = Run({"update"});
  EXPECT_EQ(again.exit, 0) << again.err;
  EXPECT_TRUE(EepromHoldsImage(0));
}

TEST_F(UpdateTest, AControllerKeptBusyByAnotherProgramIsSaidSoAndNothingIsSent) {
  OtherProgramLock other;
  ASSERT_TRUE(other.TryTake());
  const auto before = Snapshot(0);
  const CliRun update = Run({"update"});
  EXPECT_EQ(update.exit, 1);
  EXPECT_EQ(Lines(update.err),
            std::vector<std::string>{"qm520: instance 0 is busy: Failed to open USB port!!! Error code = 170: another "
                                     "program is using the controller. Nothing was sent."});
  const CliRun query = RunCli({"query"});
  EXPECT_EQ(query.exit, 1);
  // One wait and one message per command: a busy controller is there, so no test open follows.
  const auto first = query.err.find("Error code = 170");
  EXPECT_NE(first, std::string::npos) << query.err;
  EXPECT_EQ(query.err.find("Error code = 170", first + 1), std::string::npos) << query.err;
  ExpectUntouched(0, before);

  other.Release();
  EXPECT_EQ(Run({"update"}).exit, 0);
  EXPECT_TRUE(EepromHoldsImage(0));
}

// Files that must be refused before anything is sent.
struct BadFileCase {
  const char* name;
  const char* helperText;  // null: the test helper; "" with helperIsFolder: a folder
  bool helperMissing = false;
  bool helperIsFolder = false;
  std::size_t imageSize = 100;  // 0 with imageMissing: no image file
  bool imageMissing = false;
  bool imageIsFolder = false;
  const char* message = "";
};

void PrintTo(const BadFileCase& c, std::ostream* os) { *os << c.name; }

class BadFileTest : public UpdateTest, public testing::WithParamInterface<BadFileCase> {};

TEST_P(BadFileTest, IsExitFourAndSendsNothing) {
  const BadFileCase& c = GetParam();
  std::string helper = QM520_TEST_HELPER;
  if (c.helperMissing) helper = folder_.File("missing.hex");
  if (c.helperIsFolder) helper = folder_.Prefix();
  if (c.helperText) {
    folder_.Write("helper.hex", std::string(c.helperText));
    helper = folder_.File("helper.hex");
  }
  std::string image = folder_.File("image.iic");
  if (c.imageMissing) image = folder_.File("missing.iic");
  else if (c.imageIsFolder) image = folder_.Prefix();
  else folder_.Write("image.iic", RandomImage(c.imageSize));

  const auto before0 = Snapshot(0), before1 = Snapshot(1);
  for (const char* command : {"update", "verify"}) {
    const CliRun run = RunCli({command, "--helper", helper, "--image", image});
    EXPECT_EQ(run.exit, 4) << command;
    EXPECT_EQ(run.out, "");
    const auto lines = Lines(run.err);
    ASSERT_EQ(lines.size(), 1u) << run.err;
    EXPECT_EQ(lines[0].rfind("qm520: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(c.message), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("(nothing was sent)"), std::string::npos) << lines[0];
  }
  ExpectUntouched(0, before0);
  ExpectUntouched(1, before1);
}

const std::string kLongRecord = DataLine(0, std::vector<std::uint8_t>(82, 0x11)) + "\n" + kEndLine + "\n";
const std::string kNoEnd = DataLine(0, {1, 2, 3}) + "\n";
const std::string kBadDigit = ":03000000020G0675\n" + kEndLine + "\n";
const std::string kShortLine = ":0300\n" + kEndLine + "\n";

INSTANTIATE_TEST_SUITE_P(
    Files, BadFileTest,
    testing::Values(BadFileCase{"helper_missing", nullptr, true, false, 100, false, false, "missing.hex: no such file"},
                    BadFileCase{"helper_folder", nullptr, false, true, 100, false, false, "not a regular file"},
                    BadFileCase{"helper_bad_digit", kBadDigit.c_str(), false, false, 100, false, false,
                                "helper.hex line 1"},
                    BadFileCase{"helper_short_line", kShortLine.c_str(), false, false, 100, false, false,
                                "helper.hex line 1"},
                    BadFileCase{"helper_long_record", kLongRecord.c_str(), false, false, 100, false, false,
                                "helper.hex line 1"},
                    BadFileCase{"helper_no_end_record", kNoEnd.c_str(), false, false, 100, false, false,
                                "helper.hex"},
                    BadFileCase{"image_missing", nullptr, false, false, 0, true, false, "missing.iic: no such file"},
                    BadFileCase{"image_folder", nullptr, false, false, 0, false, true, "not a regular file"},
                    BadFileCase{"image_empty", nullptr, false, false, 0, false, false, "empty"},
                    BadFileCase{"image_65536_bytes", nullptr, false, false, 65536, false, false,
                                "65536 bytes; an EEPROM image has at most 65535"}),
    [](const testing::TestParamInfo<BadFileCase>& info) { return std::string(info.param.name); });

}  // namespace
