// qm520 update and verify against the emulated controllers: the written EEPROM equals the image,
// what the console shows, mismatches, bad files that send nothing, an unplug in the middle and
// the update that recovers from it, and -d.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <random>

#include "emulator/stand_in_firmware.h"
#include "fx2image/boot_image_layout.h"
#include "cli/update/listed_places.h"
#include "platform/usb/usb_device.h"
#include "tests/cli/cli_test_env.h"
#include "tests/support/other_program_lock.h"
#include "tests/transfer/hex_lines.h"
#include "tests/transfer/temp_folder.h"
#include "tests/transfer/helper_double.h"
#include "updater/transfer/helper_identity.h"
#include "updater/transfer/intel_hex_record.h"

namespace {

using nlohmann::json;

std::vector<unsigned char> RandomImage(std::size_t size, unsigned seed = 520) {
  std::mt19937 random(seed);
  std::vector<unsigned char> image(size);
  for (auto& byte : image) byte = static_cast<unsigned char>(random());
  return image;
}

void PutBe16(std::vector<unsigned char>& image, std::size_t at, unsigned value) {
  image[at] = static_cast<unsigned char>(value >> 8);
  image[at + 1] = static_cast<unsigned char>(value & 0xFF);
}

// A well-formed 0xC2 image of exactly size bytes (13, or at least 18: a record has 1 to 1023
// bytes) for 04b4:8613: random bytes in load records, each at its own 1 KiB of the chip's code
// RAM, then the closing record that starts the CPU.
std::vector<unsigned char> BootImage(std::size_t size, unsigned seed = 520) {
  std::vector<unsigned char> image = RandomImage(size, seed);
  const unsigned char header[] = {0xC2, 0xB4, 0x04, 0x13, 0x86, 0x02, 0x01, 0x00};
  std::copy(std::begin(header), std::end(header), image.begin());
  std::size_t at = 8;
  // The bytes between the header and the closing record: none, or at least one record.
  std::size_t body = size - 8 - 5;
  EXPECT_TRUE(body == 0 || body >= 5) << size;
  for (unsigned record = 0; body >= 5; ++record) {
    std::size_t length = std::min<std::size_t>(1023, body - 4);
    // Leave no remainder too small for a record of one byte.
    if (const std::size_t left = body - 4 - length; left > 0 && left < 5) length -= 5;
    PutBe16(image, at, static_cast<unsigned>(length));
    PutBe16(image, at + 2, (record % 16) * 1024);
    at += 4 + length;
    body -= 4 + length;
  }
  PutBe16(image, at, 0x8001);
  PutBe16(image, at + 2, 0xE600);
  image[at + 4] = 0x00;
  return image;
}

// The records of the helper file, the end record included, as the load line counts them.
std::size_t HelperRecords() {
  std::ifstream in(QM520_TEST_HELPER);
  std::size_t records = 0;
  for (std::string line; std::getline(in, line);) records += !line.empty() && line[0] == ':';
  return records;
}

class UpdateTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    image_ = BootImage(1000);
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

TEST(UpdateTestImages, AreWellFormedBootImagesOfTheirSize) {
  for (std::size_t size : {13u, 18u, 19u, 1000u, 1035u, 1036u, 1040u, 1041u, 4000u, 65535u}) {
    const auto image = BootImage(size);
    EXPECT_EQ(image.size(), size);
    const auto layout = fx2image::ReadImageLayout(image.data(), image.size());
    EXPECT_TRUE(layout.WellFormed()) << size << ": " << fx2image::DescribeFault(layout);
    EXPECT_EQ(layout.bootBytes, size);
  }
}

TEST_F(UpdateTest, WritesTheImageAndShowsOneLinePerPassThenTheClosingNotice) {
  const CliRun run = Run({"update"});
  EXPECT_EQ(run.exit, 0) << run.err;
  EXPECT_TRUE(EepromHoldsImage(0));
  EXPECT_EQ(run.out, "");
  const std::string records = std::to_string(HelperRecords());
  // Our helper tells its block sizes: no note of a fallback to 16-byte chunks.
  EXPECT_EQ(Lines(run.err), (std::vector<std::string>{"Vend_Ax loaded... 100% " + records + "/" + records + " records",
                                                      "Done writing... 100% 1000/1000 bytes",
                                                      "Device Verified... 100% 1000/1000 bytes "
                                                      "(body compared before the boot marker)",
                                                      "INFORMATION: Turn off device and unplug usb cable."}));
  EXPECT_TRUE(TestController(1).Controls().empty());
}

TEST_F(UpdateTest, TheLargestImageIsWrittenWhole) {
  image_ = BootImage(65535, 7);
  folder_.Write("image.iic", image_);
  const CliRun run = Run({"update", "--json"});
  EXPECT_EQ(run.exit, 0) << run.err;
  EXPECT_TRUE(EepromHoldsImage(0));
  const json report = json::parse(run.out);
  EXPECT_EQ(report["image_bytes"], 65535);
  EXPECT_EQ(report["verified"], true);
  EXPECT_EQ(report["outcome"], "done");
  EXPECT_EQ(report["cause"], nullptr);
  EXPECT_EQ(report["image_well_formed"], true);
  EXPECT_EQ(report["body_compared_before_marker"], true);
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

// The shipped helper file with one data byte changed, a letter of the name its identity answer
// starts with (so that the helper still serves the EEPROM, as one that does not tell its block
// sizes): qm520 refuses it with the line, sending nothing; forced, the loader sends the record
// as it stands.
TEST_F(UpdateTest, AHelperRecordWithAChangedByteIsRefusedUnlessForced) {
  std::ifstream in(QM520_TEST_HELPER);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  int record = 0;  // counted from 1
  std::size_t letter = 0;
  HexRecord parsed;
  for (int i = 0; i < static_cast<int>(lines.size()) && !record; ++i) {
    if (ParseHexRecord(lines[i], i + 1, parsed) || parsed.type != kHexDataRecordType) continue;
    // "help" of "QM520-USB helper", at a byte of the record's data.
    for (std::size_t at = lines[i].find("68656C70"); at != std::string::npos; at = lines[i].find("68656C70", at + 1)) {
      if (at >= 9 && (at - 9) % 2 == 0) {
        record = i + 1;
        letter = at;
        break;
      }
    }
  }
  ASSERT_GT(record, 0) << "no identity name in " << QM520_TEST_HELPER;
  std::string& changed = lines[record - 1];
  changed[letter] = '7';  // 'h' becomes 'x'

  ASSERT_FALSE(ParseHexRecord(changed, record, parsed));
  folder_.Write("helper.hex", JoinLines(lines));
  const std::string helper = folder_.File("helper.hex");
  const std::string where = "helper.hex line " + std::to_string(record) + ": the checksum is ";

  for (const char* command : {"update", "verify"}) {
    const CliRun run = RunCli({command, "--helper", helper, "--image", folder_.File("image.iic")});
    EXPECT_EQ(run.exit, 4) << command << ": " << run.err;
    const auto errors = Lines(run.err);
    ASSERT_EQ(errors.size(), 1u) << run.err;
    EXPECT_NE(errors[0].find(where), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("; --force-helper-checksum loads it anyway (nothing was sent)"), std::string::npos)
        << errors[0];
    EXPECT_TRUE(TestController(0).Controls().empty()) << command;
  }

  const CliRun run = RunCli({"update", "--force-helper-checksum", "--helper", helper, "--image", folder_.File("image.iic")});
  EXPECT_EQ(run.exit, 0) << run.err;
  const auto errors = Lines(run.err);
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors[0].find(where), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find("; loading it all the same (--force-helper-checksum)"), std::string::npos) << errors[0];
  EXPECT_NE(run.err.find(HelperFallbackText()), std::string::npos) << "the changed name is no helper that tells its sizes";
  const auto controls = TestController(0).Controls();
  const std::vector<std::uint8_t> sent(parsed.data.begin(), parsed.data.begin() + parsed.length);
  // qm520 merges records that touch: the record's bytes are in one write, at their offset in it.
  EXPECT_TRUE(std::any_of(controls.begin(), controls.end(), [&](const auto& control) {
    if (control.request != 0xA0 || (control.requestType & 0x80) != 0 || control.value > parsed.address) return false;
    const std::size_t offset = parsed.address - control.value;
    return offset + sent.size() <= control.data.size() &&
           std::equal(sent.begin(), sent.end(), control.data.begin() + static_cast<std::ptrdiff_t>(offset));
  })) << "the changed record was not sent as it stands";
  EXPECT_TRUE(EepromHoldsImage(0));
}

// The note that the helper gets 16-byte chunks: once for update (two EEPROM passes) and verify,
// not with -q, not at all for a helper that tells its block sizes (ours).
// update --all lists the controllers, then runs a qm520 -d N per controller. When a controller
// listed before N goes (cut off in its own update, unplugged) before child N opens its own, -d N
// counts the controllers after it one lower: child N reached the one listed after it (which
// then was updated twice, or counted for one that never was) or found none ("gone" for a
// controller still attached). Each child is handed the list by place and updates the controller
// listed at its N, wherever it is now; the one listed at a place now empty sends nothing.
TEST_F(UpdateTest, AChildOfAllUpdatesTheControllerListedAtItsInstance) {
  struct ListedPlaces {
    explicit ListedPlaces(const std::string& places) { setenv(qm520cli::kListedPlacesVariable, places.c_str(), 1); }
    ~ListedPlaces() { unsetenv(qm520cli::kListedPlacesVariable); }
  } listed(qm520cli::ListedPlaces(usb::ListControllersAfresh(), 2));
  TestController(0).Unplug();  // the first listed goes away before the children open theirs
  TestController(1).ClearLog();

  const CliRun second = Run({"-d", "1", "update"});
  EXPECT_EQ(second.exit, 0) << second.err;
  EXPECT_TRUE(EepromHoldsImage(1)) << "the controller listed at instance 1, now the first attached";

  TestController(1).ClearLog();
  const CliRun first = Run({"-d", "0", "update"});
  EXPECT_EQ(first.exit, 3) << first.err;
  EXPECT_NE(first.err.find("qm520: the controller listed at instance 0 (bus "), std::string::npos) << first.err;
  EXPECT_NE(first.err.find(") went away before its update started; nothing was sent"), std::string::npos) << first.err;
  EXPECT_EQ(EepromWrites(1), 0u) << "the controller listed after it is not updated in its place";
  TestController(0).Replug();
}

TEST_F(UpdateTest, TheChunkFallbackIsToldOnceAndNotWithQuiet) {
  const std::string note = "qm520: " + HelperFallbackText();
  // A helper that knows no identity request: it stalls.
  TestController().SetHelperReply(kHelperIdentityRequest, std::vector<std::uint8_t>{});
  for (const char* command : {"update", "verify"}) {
    const CliRun run = Run({command});
    EXPECT_EQ(run.exit, 0) << run.err;
    const auto lines = Lines(run.err);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), note), 1) << command << ": " << run.err;
    const CliRun quiet = Run({command, "-q"});
    EXPECT_EQ(quiet.exit, 0) << quiet.err;
    EXPECT_EQ(quiet.err.find(note), std::string::npos) << command << ": " << quiet.err;
  }
  TestController().SetHelperReply(kHelperIdentityRequest, std::nullopt);
  TestController().ClearLog();
  const CliRun run = Run({"update"});
  EXPECT_EQ(run.exit, 0) << run.err;
  EXPECT_EQ(run.err.find(note), std::string::npos) << run.err;
  EXPECT_TRUE(EepromHoldsImage(0));
  std::size_t writes = 0, markers = 0, firstBlockRest = 0;
  for (const auto& control : TestController().Controls()) {
    const bool write = control.request == 0xA2 && !(control.requestType & 0x80);
    writes += write && control.data.size() == 64;
    markers += write && control.data.size() == 1 && control.value == 0;
    firstBlockRest += write && control.data.size() == 63 && control.value == 1;
  }
  EXPECT_EQ(writes, 1000u / 64 - 1) << "64-byte blocks after the first one";
  EXPECT_EQ(firstBlockRest, 1u) << "the first block but byte 0, after byte 0 was blanked alone";
  EXPECT_EQ(markers, 2u) << "byte 0 blanked first and the boot marker last, each alone";
}

// In update the read-back before the boot marker finds it, and the marker stays unwritten: the
// chip boots as a bare FX2, not an image that reads back otherwise.
TEST_F(UpdateTest, AMismatchIsExitFiveWithTheVerifiersMessage) {
  TestController().CorruptEepromReadAt(37);
  for (const char* command : {"update", "verify"}) {
    if (std::string(command) == "verify") TestController().SetEeprom(image_);
    const CliRun run = Run({command});
    if (std::string(command) == "update") {
      EXPECT_EQ(TestController().Eeprom()[0], 0xFF) << "no boot marker over a body that reads back otherwise";
      EXPECT_EQ(run.err.find("Done writing..."), std::string::npos) << run.err;
    }
    EXPECT_EQ(run.exit, 5) << command << "\n" << run.err;
    // A plain box: the program's title is its caption.
    EXPECT_NE(run.err.find(": Byte: 5 at line#: 2 are not the same\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("qm520: " + std::string(command) + ": the EEPROM of instance 0 differs from " +
                           folder_.File("image.iic") + " at byte 37 (0x0025)\n"),
              std::string::npos)
        << run.err;
  }
  const json report = json::parse(Run({"verify", "--json"}).out);
  EXPECT_EQ(report["verified"], false);
  EXPECT_EQ(report["mismatch"], true);
  EXPECT_EQ(report["outcome"], "mismatch");
  EXPECT_EQ(report["pass"], "verify");
  EXPECT_EQ(report["at"], 37);
}

// After the marker-last write the verify pass reads byte 0 alone: a marker that reads back
// otherwise is still a mismatch at byte 0, and only that order says the body was compared before.
TEST_F(UpdateTest, TheVerifyOfByteZeroAloneStillFindsAWrongMarker) {
  TestController().CorruptEepromReadAt(0);
  const CliRun update = Run({"update", "--json"});
  EXPECT_EQ(update.exit, 5) << update.err;
  const json report = json::parse(update.out);
  EXPECT_EQ(report["pass"], "verify");
  EXPECT_EQ(report["at"], 0);
  EXPECT_EQ(report["body_compared_before_marker"], true);
  EXPECT_NE(update.err.find("differs from " + folder_.File("image.iic") + " at byte 0 (0x0000)\n"),
            std::string::npos)
      << update.err;
  TestController().CorruptEepromReadAt(std::nullopt);
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"update", "--dialog-order", "--json"}, std::vector<std::string>{"verify", "--json"}}) {
    const CliRun run = Run(command);
    EXPECT_EQ(run.exit, 0) << command[0] << "\n" << run.err;
    EXPECT_EQ(json::parse(run.out)["body_compared_before_marker"], false) << command[0] << " reads the whole image";
  }
}

TEST_F(UpdateTest, VerifyReadsBackWithoutWriting) {
  // The power cycle boots the image: it must be firmware the emulated chip runs.
  image_ = qm520emu::MakeControllerImage({0x04B4, 0x8613, 1, 2, 1000});
  folder_.Write("image.iic", image_);
  ASSERT_EQ(Run({"update"}).exit, 0);
  TestController().PowerCycle();
  TestController().ClearLog();
  const CliRun run = Run({"verify", "--json"});
  EXPECT_EQ(run.exit, 0) << run.err;
  EXPECT_EQ(json::parse(run.out)["verified"], true);
  EXPECT_EQ(EepromWrites(0), 0u);
  EXPECT_NE(run.err.find("Device Verified... 100% 1000/1000 bytes\n"), std::string::npos);

  // Another image is not what the EEPROM holds.
  folder_.Write("image.iic", BootImage(1000, 1));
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
  image_ = BootImage(4000, 3);
  folder_.Write("image.iic", image_);
  // A first command makes the controller's mark file (a new one starts set: that command drains
  // first), so that the update's transfers are counted from its own first one. A whole update
  // shows where the middle EEPROM write comes, after the load's requests and the helper's.
  const auto firmware = TestController().Eeprom();
  ASSERT_EQ(RunCli({"query"}).exit, 0);
  TestController().ClearLog();
  ASSERT_EQ(Run({"update"}).exit, 0);
  const auto whole = TestController().Controls();
  ASSERT_EQ(TestController().TransferCount(), whole.size()) << "an update makes control transfers only";
  std::vector<std::size_t> writes;
  for (std::size_t i = 0; i < whole.size(); ++i)
    if (whole[i].request == 0xA2 && !(whole[i].requestType & 0x80)) writes.push_back(i);
  ASSERT_GT(writes.size(), 10u);
  const std::size_t middle = writes[writes.size() / 2];
  const auto& cut = whole[middle];
  TestController().SetEeprom(firmware);
  TestController().PowerCycle();
  ASSERT_EQ(RunCli({"query"}).exit, 0);
  TestController().ClearLog();
  TestController().UnplugAfter(middle);
  const CliRun broken = Run({"update"});
  EXPECT_EQ(broken.exit, 1);
  EXPECT_FALSE(EepromHoldsImage(0));
  EXPECT_NE(broken.err.find("Writing to device..."), std::string::npos) << broken.err;
  EXPECT_NE(broken.err.find("(stopped)"), std::string::npos) << broken.err;
  const auto lines = Lines(broken.err);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "INFORMATION: Turn off device and unplug usb cable.");
  char at[32];
  std::snprintf(at, sizeof at, "%u (0x%04X)", static_cast<unsigned>(cut.value), static_cast<unsigned>(cut.value));
  EXPECT_EQ(lines.back(),
            std::string("qm520: update: the EEPROM of instance 0 was not verified: the controller went away during "
                        "the EEPROM write at byte ") +
                at + "; plug it back in and run qm520 update again");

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

// A load that went on past a failed request still loaded the rest: its line says which request
// failed, not "(stopped)".
TEST_F(UpdateTest, TheLoadLineSaysWhichRequestTheLoadWentOnPast) {
  // A whole load shows its requests: the hold, the merged record writes, the release.
  ASSERT_EQ(Run({"update"}).exit, 0);
  std::vector<qm520emu::ControlRecord> load;
  for (const auto& control : TestController().Controls()) {
    if (control.request != 0xA0) break;
    load.push_back(control);
  }
  ASSERT_GE(load.size(), 4u) << "a hold, two record writes and the release at least";
  ASSERT_EQ(load.front().value, 0xE600);
  ASSERT_EQ(load.back().value, 0xE600);
  struct Case {
    int after;  // control transfers before the one that stalls
    std::string line;
  };
  const std::string records = std::to_string(HelperRecords());
  const auto loaded = "Vend_Ax loaded... 100% " + records + "/" + records + " records (went on past a failed ";
  const auto record = [&](std::size_t i) {
    char at[16];
    std::snprintf(at, sizeof at, "0x%04X", static_cast<unsigned>(load[i].value));
    return loaded + "record at RAM address " + at + ")";
  };
  // Every record is code the helper needs: a load that went on past any failed request leaves
  // no helper that serves the EEPROM.
  const std::vector<Case> cases{
      {0, loaded + "CPU hold or release)"},
      {1, record(1)},
      {2, record(2)},
      {static_cast<int>(load.size()) - 1, loaded + "CPU hold or release)"},
  };
  const auto armed = [](int after) {
    TestController().ClearFaults();
    TestController().SetEeprom({});  // the image written before boots as no firmware
    TestController().PowerCycle();
    TestController().ArmFault(qm520emu::Fault::Stall, qm520emu::FaultTarget::Control, 1, after);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.after);
    armed(c.after);
    const CliRun run = Run({"update"});
    EXPECT_EQ(run.exit, 1) << run.err;
    const auto lines = Lines(run.err);
    const auto line = std::find_if(lines.begin(), lines.end(),
                                   [](const std::string& text) { return text.rfind("Vend_Ax loaded...", 0) == 0; });
    ASSERT_NE(line, lines.end()) << run.err;
    EXPECT_EQ(*line, c.line) << run.err;
    EXPECT_NE(lines.back().find("the controller refused the helper firmware load"), std::string::npos)
        << lines.back();
  }
  // On a terminal the line ends the same way, after its full bar.
  armed(2);
  const CliRun run = Run({"update"}, true);
  EXPECT_NE(run.err.find("\r\033[KVend_Ax loaded... [" + std::string(30, '#') + "] " +
                         record(2).substr(std::string("Vend_Ax loaded... ").size()) + "\n"),
            std::string::npos)
      << run.err;
}

// The cause an update names, from how its passes ended, for faults the emulated chip injects.
struct CauseCase {
  const char* name;
  qm520emu::Fault fault;
  int count;
  int exit;
  const char* line;  // the last line on stderr
  const char* outcome;
  int after = 0;  // the matching transfers the fault lets pass first
  bool afterTheLoad = false;  // `after` counts from the first EEPROM request, past the load's and the helper's
};

void PrintTo(const CauseCase& c, std::ostream* os) { *os << c.name; }

class UpdateCause : public UpdateTest, public testing::WithParamInterface<CauseCase> {};

TEST_P(UpdateCause, IsNamedInTheLastLineAndTheJson) {
  const CauseCase& c = GetParam();
  int after = c.after;
  if (c.afterTheLoad) {
    // A whole update shows how many requests come before its first EEPROM request.
    ASSERT_EQ(Run({"update"}).exit, 0);
    const auto controls = TestController().Controls();
    const auto first = std::find_if(controls.begin(), controls.end(), [](const auto& control) { return control.request == 0xA2; });
    ASSERT_NE(first, controls.end());
    after += static_cast<int>(first - controls.begin());
    TestController().SetEeprom({});
    TestController().PowerCycle();
    TestController().ClearLog();
  }
  TestController().ArmFault(c.fault, qm520emu::FaultTarget::Control, c.count, after);
  const CliRun run = Run({"update"});
  EXPECT_EQ(run.exit, c.exit) << run.err;
  ASSERT_FALSE(Lines(run.err).empty());
  EXPECT_EQ(Lines(run.err).back(), std::string("qm520: ") + c.line) << run.err;

  TestController().ClearFaults();
  TestController().SetEeprom({});
  TestController().PowerCycle();
  TestController().ArmFault(c.fault, qm520emu::FaultTarget::Control, c.count, after);
  const json report = json::parse(Run({"update", "--json"}).out);
  EXPECT_EQ(report["outcome"], c.outcome);
  EXPECT_EQ(report["verified"], c.exit == 0);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, UpdateCause,
    testing::Values(
        // Only the CPU hold stalls: the records go to a running CPU, so the helper never starts and
        // the write and the read-back fail after it; the first failure is the cause.
        CauseCase{"cpu_hold_stalls", qm520emu::Fault::Stall, 1, 1,
                  "update: the EEPROM of instance 0 was not verified: the controller refused the helper firmware "
                  "load (the CPU hold or release): the request stalled (error 31); run qm520 update again; if it "
                  "happens again, the chip or its cable is at fault"
                  ", or its EEPROM holds broken firmware: set the board's EEPROM-disconnect jumper, power it on, "
                  "run qm520 update again and remove the jumper",
                  "refused"},
        CauseCase{"every_control_stalls", qm520emu::Fault::Stall, -1, 1,
                  "update: the EEPROM of instance 0 was not verified: the controller refused the helper firmware "
                  "load (the CPU hold or release): the request stalled (error 31); run qm520 update again; if it "
                  "happens again, the chip or its cable is at fault"
                  ", or its EEPROM holds broken firmware: set the board's EEPROM-disconnect jumper, power it on, "
                  "run qm520 update again and remove the jumper",
                  "refused"},
        // The helper loaded, then the fifth EEPROM write stalls (byte 0 blanked alone, the rest of
        // its block, then the 64-byte blocks from 64): the write stops there, and the read-back
        // that follows differs.
        CauseCase{"fifth_eeprom_write_stalls", qm520emu::Fault::Stall, 1, 1,
                  "update: the EEPROM of instance 0 was not verified: the controller refused the EEPROM write at "
                  "byte 192 (0x00C0): the request stalled (error 31); run qm520 update again; if it happens again, "
                  "check the helper firmware (--helper): it must serve the EEPROM request 0xA2",
                  "refused", 4, true},
        CauseCase{"read_back_short", qm520emu::Fault::ShortRead, -1, 1,
                  "update: the EEPROM of instance 0 was not verified: the controller refused the read-back at byte 1 "
                  "(0x0001): it returned fewer bytes than asked for; run qm520 update again; if it happens again, "
                  "check the helper firmware (--helper): it must serve the EEPROM request 0xA2",
                  "refused"},
        CauseCase{"every_control_unanswered", qm520emu::Fault::Timeout, -1, 1,
                  "update: the EEPROM of instance 0 was not verified: the controller refused the helper firmware "
                  "load (the CPU hold or release): it did not answer in time (error 121); run qm520 update again; if "
                  "it happens again, the chip or its cable is at fault"
                  ", or its EEPROM holds broken firmware: set the board's EEPROM-disconnect jumper, power it on, "
                  "run qm520 update again and remove the jumper",
                  "refused"}),
    [](const testing::TestParamInfo<CauseCase>& info) { return std::string(info.param.name); });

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
