// qm520 image info, and what update makes of an image that is not a well-formed boot image
// (refused before anything is sent unless --force) and of a helper file that the loader would
// not load whole (refused with its line).
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "emulator/emulator.h"
#include "emulator/stand_in_firmware.h"
#include "tests/cli/cli_test_env.h"
#include "tests/support/helper_hex.h"
#include "tests/transfer/hex_lines.h"
#include "tests/transfer/temp_folder.h"

namespace {

using nlohmann::json;
using Bytes = std::vector<unsigned char>;

// Builds EEPROM images and helper files byte by byte, runs qm520 on them through RunCli, and
// checks exit status, output and what reached the emulated controller. An image starts with the
// eight bytes made here, the ids low byte first, and goes on with records added by Append. Small
// valid files are the base, and most refusal cases spoil one thing in them, so the offset or line
// in the expected message follows from the layout. Tests that expect a refusal take a Snapshot
// before the run and compare it afterwards; forced updates read the EEPROM back instead.
Bytes Header(unsigned char marker, unsigned char config = 0x00) {
  return {marker, 0xB4, 0x04, 0x13, 0x86, 0x02, 0x01, config};
}

// Adds one record: length word, address, then data. Both words go high byte first, unlike the ids
// in the header, so 0xE600 is stored as E6 00. The length is taken as given and not checked
// against data, so the caller must keep the two in step.
void Append(Bytes& image, unsigned lengthWord, unsigned address, const Bytes& data) {
  for (unsigned word : {lengthWord, address}) {
    image.push_back(static_cast<unsigned char>(word >> 8));
    image.push_back(static_cast<unsigned char>(word & 0xFF));
  }
  image.insert(image.end(), data.begin(), data.end());
}

// Header, a 3-byte load at 0x0000, a 2-byte load into the scratch RAM, the closing record.
Bytes SmallBootImage() {
  // The offsets expected throughout this file come from here: the header takes 8 bytes, the first
  // record 4 + 3 from offset 8, the second 4 + 2 from 15, and the closing record 4 + 1 from 21, 26
  // bytes in all. Changing a record's size moves them.
  Bytes image = Header(0xC2, 0x41);
  Append(image, 3, 0x0000, {0x02, 0x00, 0x03});
  Append(image, 2, 0xE000, {0xAA, 0x55});
  // The high bit of 0x8001 marks the closing record and the low part is its length, 1. Writing
  // 0x00 to 0xE600 starts the CPU.
  Append(image, 0x8001, 0xE600, {0x00});
  return image;
}

class ImageInfoTest : public CliTest {
 protected:
  TempFolder folder_;
};

TEST_F(ImageInfoTest, DescribesABootImage) {
  Bytes image = SmallBootImage();
  // Padding behind the closing record is not a fault, but it is counted apart: 30 bytes in the
  // file, 26 read at power-on, 4 after them.
  image.resize(image.size() + 4, 0xFF);
  folder_.Write("a.iic", image);
  const std::string path = folder_.File("a.iic");
  const CliRun run = RunCli({"image", "info", path});
  EXPECT_EQ(run.exit, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(Lines(run.out),
            (std::vector<std::string>{
                path + ": 0xC2 (boot image: the chip loads its firmware into RAM and runs it)",
                "  enumerates as: 04b4:8613, device id 0x0102",
                "  config byte: 0x41: I2C 400 kHz, disconnect",
                "  load records: 2, 5 bytes",
                "    offset 8 (0x0008): 0x0000-0x0002, 3 bytes",
                "    offset 15 (0x000F): 0xE000-0xE001, 2 bytes",
                "  closing record: offset 21 (0x0015): 1 byte at 0xE600, first 0x00: CPUCS, starts the CPU",
                "  size: 30 of 65535 bytes (26 read at power-on, 4 after them)",
                "  well-formed",
            }));
  // No controller is needed, and none is touched.
  EXPECT_TRUE(TestController(0).Controls().empty());
}

TEST_F(ImageInfoTest, DescribesABootImageAsJson) {
  // Written without the padding of the text test, so size is 26 here. Numbers are plain JSON
  // integers, not the hexadecimal strings of the text output.
  folder_.Write("a.iic", SmallBootImage());
  const CliRun run = RunCli({"image", "info", "--json", folder_.File("a.iic")});
  EXPECT_EQ(run.exit, 0) << run.err;
  const json info = json::parse(run.out);
  EXPECT_EQ(info["kind"], "C2");
  EXPECT_EQ(info["vendor_id"], 0x04B4);
  EXPECT_EQ(info["product_id"], 0x8613);
  EXPECT_EQ(info["device_id"], 0x0102);
  EXPECT_EQ(info["config"], 0x41);
  EXPECT_EQ(info["config_words"], "I2C 400 kHz, disconnect");
  ASSERT_EQ(info["records"].size(), 2u);
  EXPECT_EQ(info["records"][1]["offset"], 15);
  EXPECT_EQ(info["records"][1]["address"], 0xE000);
  EXPECT_EQ(info["records"][1]["length"], 2);
  EXPECT_EQ(info["loaded_bytes"], 5);
  EXPECT_EQ(info["closing"]["offset"], 21);
  EXPECT_EQ(info["closing"]["starts_cpu"], true);
  EXPECT_EQ(info["size"], 26);
  EXPECT_EQ(info["max_size"], 65535);
  EXPECT_EQ(info["well_formed"], true);
  // A well-formed image still has the fault key, with null as its value, so a script can read it
  // without testing for it first.
  EXPECT_EQ(info["fault"], nullptr);
}

TEST_F(ImageInfoTest, DescribesAnIdsOnlyImage) {
  // An image of this kind is the header alone, 8 bytes with no records. Config 0x01 differs from
  // the 0x41 above by bit 0x40, which turns "disconnect" into "no disconnect".
  folder_.Write("c0.iic", Header(0xC0, 0x01));
  const CliRun run = RunCli({"image", "info", folder_.File("c0.iic")});
  EXPECT_EQ(run.exit, 0) << run.err;
  EXPECT_EQ(Lines(run.out),
            (std::vector<std::string>{folder_.File("c0.iic") +
                                          ": 0xC0 (ids only: the chip enumerates with them and loads no firmware)",
                                      "  enumerates as: 04b4:8613, device id 0x0102",
                                      "  config byte: 0x01: I2C 400 kHz, no disconnect", "  size: 8 of 65535 bytes",
                                      "  well-formed"}));
}

TEST_F(ImageInfoTest, NamesTheFirstFaultWithItsOffsetAndExitsFour) {
  Bytes held = SmallBootImage();
  // The last byte is the closing record's only data byte, at offset 25. The fault is still
  // reported at 21, where that record starts.
  held.back() = 0x01;
  folder_.Write("held.iic", held);
  const CliRun run = RunCli({"image", "info", folder_.File("held.iic")});
  EXPECT_EQ(run.exit, 4);
  ASSERT_FALSE(Lines(run.out).empty());
  // The description is printed even for a faulty image, and the fault comes as the last line,
  // where "well-formed" would stand.
  EXPECT_EQ(Lines(run.out).back(),
            "  fault: offset 21 (0x0015): the closing record writes 0x01 to CPUCS: it keeps the CPU in reset instead "
            "of starting it");
  const json info = json::parse(RunCli({"image", "info", "--json", folder_.File("held.iic")}).out);
  EXPECT_EQ(info["well_formed"], false);
  EXPECT_EQ(info["fault"]["name"], "closing_record_holds_cpu");
  EXPECT_EQ(info["fault"]["offset"], 21);
  EXPECT_EQ(info["closing"]["starts_cpu"], false);

  // A HEX text file is neither kind.
  folder_.Write("text.hex", std::string(":0100000012ED\n:00000001FF\n"));
  const CliRun text = RunCli({"image", "info", folder_.File("text.hex")});
  EXPECT_EQ(text.exit, 4);
  // 0x3A is the colon that opens an Intel HEX line.
  EXPECT_EQ(Lines(text.out).front(), folder_.File("text.hex") + ": neither 0xC0 nor 0xC2 (byte 0 is 0x3A)");
}

TEST_F(ImageInfoTest, AFileThatCannotBeReadIsExitFour) {
  const CliRun missing = RunCli({"image", "info", folder_.File("missing.iic")});
  EXPECT_EQ(missing.exit, 4);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(Lines(missing.err), std::vector<std::string>{"qm520: " + folder_.File("missing.iic") + ": no such file"});
  EXPECT_EQ(RunCli({"image", "info", folder_.Prefix()}).exit, 4);
  // A missing subcommand is a usage error and exits 2, apart from the 4 that a file at fault
  // gives.
  const CliRun noCommand = RunCli({"image"});
  EXPECT_EQ(noCommand.exit, 2);
  EXPECT_NE(noCommand.err.find("image needs info"), std::string::npos) << noCommand.err;
}

// Images update refuses, with the fault it names.
struct ImageFaultCase {
  // fault is the beginning of the message after "is not a well-formed EEPROM image: ". The match
  // starts right there, so it must include the offset but may stop before the end of the sentence.
  const char* name;
  Bytes image;
  const char* fault;
};

void PrintTo(const ImageFaultCase& c, std::ostream* os) { *os << c.name; }

std::vector<ImageFaultCase> ImageFaultCases() {
  std::vector<ImageFaultCase> cases;
  const std::string hexText = DataLine(0, {1, 2, 3}) + "\n" + kEndLine + "\n";
  cases.push_back({"hex_text", Bytes(hexText.begin(), hexText.end()),
                   "offset 0 (0x0000): byte 0 is 0x3A, not a boot marker (0xC0 ids only, 0xC2 boot image); this is "
                   "an Intel HEX text file, not an EEPROM image"});
  Bytes noClosing = SmallBootImage();
  // Offset 21 is where the closing record begins, so both load records stay whole and only the end
  // is missing.
  noClosing.resize(21);
  cases.push_back({"no_closing_record", noClosing, "offset 21 (0x0015): the records end without the closing record"});
  Bytes pastEnd = SmallBootImage();
  // Keeps the header, the first record's 4-byte head and one of its 3 data bytes. That record
  // needs 7 bytes from offset 8, up to 15, but the file ends at 13.
  pastEnd.resize(13);
  cases.push_back({"record_past_end", pastEnd, "offset 8 (0x0008): the record needs 7 bytes from there"});
  Bytes held = SmallBootImage();
  held.back() = 0x01;
  cases.push_back({"closing_holds_cpu", held, "offset 21 (0x0015): the closing record writes 0x01 to CPUCS"});
  Bytes outside = Header(0xC2);
  Append(outside, 4, 0x4000, {1, 2, 3, 4});
  // A proper closing record follows, so that the load address is the only thing wrong with this
  // image.
  Append(outside, 0x8001, 0xE600, {0x00});
  cases.push_back({"load_outside_ram", outside, "offset 8 (0x0008): the load record for 0x4000-0x4003 (4 bytes)"});
  Bytes zeroLength = Header(0xC2);
  // The record with no bytes comes first and valid ones follow, so the fault must be found at
  // offset 8 and not put down to an image without data.
  Append(zeroLength, 0, 0x0100, {});
  Append(zeroLength, 3, 0x0000, {0x02, 0x00, 0x03});
  Append(zeroLength, 0x8001, 0xE600, {0x00});
  cases.push_back({"zero_length_record", zeroLength, "offset 8 (0x0008): the load record at 0x0100 has no bytes"});
  Bytes startsEarly = Header(0xC2);
  // An ordinary load record can reach CPUCS too. Writing 0x00 there would set the CPU running
  // before the code of the next record is loaded.
  Append(startsEarly, 1, 0xE600, {0x00});
  Append(startsEarly, 3, 0x0000, {0x02, 0x00, 0x03});
  Append(startsEarly, 0x8001, 0xE600, {0x00});
  cases.push_back({"cpu_started_before_the_closing_record", startsEarly,
                   "offset 8 (0x0008): the load record for CPUCS (0xE600) writes 0x00, which starts the CPU before "
                   "the closing record"});
  return cases;
}

// CliTest already is a GoogleTest fixture, so only the parameter interface is added; deriving from
// TestWithParam as well would bring in a second testing::Test base.
class ImageRefusal : public CliTest, public testing::WithParamInterface<ImageFaultCase> {
 protected:
  TempFolder folder_;
};

TEST_P(ImageRefusal, UpdateSendsNothingWithoutForceAndWritesItWithForce) {
  const ImageFaultCase& c = GetParam();
  folder_.Write("bad.iic", c.image);
  const std::string image = folder_.File("bad.iic");
  // Must be taken before the first run, as ExpectUntouched compares the controller with this
  // state.
  const auto before = Snapshot(0);
  const CliRun refused = RunCli({"update", "--helper", QM520_TEST_HELPER, "--image", image});
  EXPECT_EQ(refused.exit, 4);
  // Stops the test unless there is exactly one line, which also makes the index below valid.
  ASSERT_EQ(Lines(refused.err).size(), 1u) << refused.err;
  const std::string line = Lines(refused.err)[0];
  EXPECT_EQ(line.rfind("qm520: " + image + " is not a well-formed EEPROM image: " + c.fault, 0), 0u) << line;
  EXPECT_TRUE(line.ends_with("; --force writes it anyway (nothing was sent)")) << line;
  ExpectUntouched(0, before);

  // verify compares whatever the image is: it is not refused.
  EXPECT_NE(RunCli({"verify", "--helper", QM520_TEST_HELPER, "--image", image}).exit, 4);

  // With --json the result goes to stdout and the warning to stderr. That keeps stdout parseable
  // while the fault is still told.
  const CliRun forced = RunCli({"update", "--force", "--helper", QM520_TEST_HELPER, "--image", image, "--json"});
  EXPECT_EQ(forced.exit, 0) << forced.err;
  EXPECT_NE(forced.err.find("qm520: " + image + " is not a well-formed EEPROM image: " + std::string(c.fault)),
            std::string::npos)
      << forced.err;
  EXPECT_NE(forced.err.find("; writing it all the same (--force)\n"), std::string::npos) << forced.err;
  const auto eeprom = TestController(0).Eeprom();
  // Only the image's own length is compared, since the EEPROM is larger than the image and what
  // lies beyond it is not judged here.
  EXPECT_TRUE(std::equal(c.image.begin(), c.image.end(), eeprom.begin()));
  EXPECT_EQ(json::parse(forced.out)["image_well_formed"], false);
}

INSTANTIATE_TEST_SUITE_P(Images, ImageRefusal, testing::ValuesIn(ImageFaultCases()),
                         [](const testing::TestParamInfo<ImageFaultCase>& info) { return std::string(info.param.name); });

// Helper files that would not load whole: refused with the line, for update and verify alike.
struct HelperCase {
  const char* name;
  std::string text;
  const char* message;
};

void PrintTo(const HelperCase& c, std::ostream* os) { *os << c.name; }

std::vector<HelperCase> HelperCases() {
  // A valid data record shared by most cases, so that the record added beside it is the one
  // refused and its line number is known.
  const std::string code = DataLine(0x0000, {0x02, 0x00, 0x80});
  return {
      // srec_cat's default: an extended linear address record first.
      {"extended_address_first", JoinLines({HexLine(0, 0x04, {0x00, 0x00}), code, kEndLine}),
       "helper.hex line 1: a record of type 04 (extended linear address): the loader stops at the first record "
       "that is not a data record (00), so it would not load the data from line 2 on; write the file without "
       "extended-address records (srec_cat ... -address-length=2)"},
      {"segment_address_between", JoinLines({code, HexLine(0, 0x02, {0x10, 0x00}), DataLine(0x0100, {1}), kEndLine}),
       "helper.hex line 2: a record of type 02 (extended segment address): the loader stops"},
      {"data_after_the_end", JoinLines({code, kEndLine, DataLine(0x0100, {1})}),
       "helper.hex line 2: the end record comes before the data record of line 3, which the loader would not load"},
      {"data_outside_ram", JoinLines({code, DataLine(0x4000, {1, 2}), kEndLine}),
       "helper.hex line 2: the data record for 0x4000-0x4001 (2 bytes) is outside the chip's RAM"},
      {"no_data", JoinLines({kEndLine}),
       "helper.hex line 1: a record of type 01 (end of file) before any data record: the loader would load nothing"},
  };
}

class HelperRefusal : public CliTest, public testing::WithParamInterface<HelperCase> {
 protected:
  TempFolder folder_;
};

TEST_P(HelperRefusal, IsExitFourWithTheLineAndSendsNothing) {
  const HelperCase& c = GetParam();
  folder_.Write("helper.hex", c.text);
  folder_.Write("image.iic", SmallBootImage());
  // One snapshot serves both commands: neither update nor verify may change anything, so it is
  // compared once after the loop.
  const auto before = Snapshot(0);
  for (const char* command : {"update", "verify"}) {
    // The image is well-formed, which leaves the helper file as the sole reason for the exit
    // status 4.
    const CliRun run = RunCli({command, "--helper", folder_.File("helper.hex"), "--image", folder_.File("image.iic")});
    EXPECT_EQ(run.exit, 4) << command;
    ASSERT_EQ(Lines(run.err).size(), 1u) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("(nothing was sent)"), std::string::npos) << run.err;
  }
  ExpectUntouched(0, before);
}

INSTANTIATE_TEST_SUITE_P(Files, HelperRefusal, testing::ValuesIn(HelperCases()),
                         [](const testing::TestParamInfo<HelperCase>& info) { return std::string(info.param.name); });

TEST_F(ImageInfoTest, AStartAddressBeforeTheEndRecordLosesNothingAndLoads) {
  // Our helper with a start address record.
  std::string helper = HelperHexText();
  // rfind picks the last end record, so the new line lands directly before it. The loader stops at
  // a record that is not data, but here no data follows, so nothing is lost. The same kind of
  // record in front of data is refused in the cases above.
  helper.insert(helper.rfind(kEndLine), HexLine(0, 0x05, {0, 0, 0, 0}) + "\n");
  folder_.Write("helper.hex", helper);
  folder_.Write("image.iic", SmallBootImage());
  const CliRun run = RunCli({"update", "--helper", folder_.File("helper.hex"), "--image", folder_.File("image.iic")});
  EXPECT_EQ(run.exit, 0) << run.err;
}

}  // namespace

namespace {

// Whether text counts one thing in the plural ("1 bytes", "(1 records"): a 1 with no digit
// before it, then " bytes" or " records".
bool CountsOneInThePlural(const std::string& text) {
  // Each phrase begins with the digit 1, so a hit at position at points to that digit and the
  // character before it decides. "21 bytes" is correct and passes over, while "1/1 bytes" and "(1
  // records" are reported.
  for (const char* plural : {"1 bytes", "1 records"}) {
    // Goes on after a harmless hit, since a wrong count may follow a correct "11 bytes" in the
    // same output.
    for (std::size_t at = text.find(plural); at != std::string::npos; at = text.find(plural, at + 1)) {
      if (at == 0 || !std::isdigit(static_cast<unsigned char>(text[at - 1]))) return true;
    }
  }
  return false;
}

// What qm520 prints about one byte or one record says "1 byte", "1 record".
struct CountOfOneCase {
  // An empty helper means that no helper file is written; such a case either needs none or names
  // the built-in test helper in args. expected must include the characters around the count where
  // they matter, such as the line end after "1 byte".
  const char* name;
  Bytes image;                    // written as image.iic
  std::string helper;             // written as helper.hex when not empty
  std::vector<std::string> args;  // {image} and {helper} stand for the files
  const char* expected;           // in stdout or stderr
};

void PrintTo(const CountOfOneCase& c, std::ostream* os) { *os << c.name; }

std::vector<CountOfOneCase> CountOfOneCases() {
  Bytes oneByte = Header(0xC2);
  Append(oneByte, 1, 0x0000, {0x00});
  Append(oneByte, 0x8001, 0xE600, {0x00});
  Bytes oneOutside = Header(0xC2);
  // 0x8000 lies outside the chip's RAM, so the range in the fault starts and ends at the same
  // address and its count is one.
  Append(oneOutside, 1, 0x8000, {0x00});
  Append(oneOutside, 0x8001, 0xE600, {0x00});
  Bytes closingElsewhere = Header(0xC2);
  // A closing record with a valid length but aimed one address past CPUCS, which brings out the
  // message that counts the bytes it writes.
  Append(closingElsewhere, 0x8001, 0xE601, {0x00});
  const std::string helper = HelperHexText();
  std::string helperOutside = helper;
  // Puts a one-byte record outside the RAM just before the end record of a helper that otherwise
  // loads, so the refusal is about that byte.
  helperOutside.insert(helperOutside.rfind(kEndLine), DataLine(0x4000, {1}) + "\n");
  // A lone 0xC2 byte is not a well-formed image, so the two cases that send it need --force to
  // reach the size and progress texts.
  return {
      {"load_records", oneByte, "", {"image", "info", "{image}"}, "  load records: 1, 1 byte\n"},
      {"load_record", oneByte, "", {"image", "info", "{image}"}, "    offset 8 (0x0008): 0x0000-0x0000, 1 byte\n"},
      {"load_outside", oneOutside, "", {"image", "info", "{image}"}, "0x8000-0x8000 (1 byte) is outside"},
      {"closing_elsewhere", closingElsewhere, "", {"image", "info", "{image}"}, "writes 1 byte at 0xE601, not"},
      {"update_refusal", oneOutside, "", {"update", "--helper", QM520_TEST_HELPER, "--image", "{image}"},
       "0x8000-0x8000 (1 byte) is outside"},
      {"update_image_size", Bytes{0xC2}, "", {"update", "-v", "--force", "--helper", QM520_TEST_HELPER, "--image", "{image}"},
       " (1 byte)"},
      {"update_progress", Bytes{0xC2}, "", {"update", "--force", "--helper", QM520_TEST_HELPER, "--image", "{image}"},
       " 1/1 byte"},
      {"helper_outside", SmallBootImage(), helperOutside,
       {"update", "--helper", "{helper}", "--image", "{image}"}, "0x4000-0x4000 (1 byte) is outside the chip's RAM"},
  };
}

class CountOfOne : public CliTest, public testing::WithParamInterface<CountOfOneCase> {
 protected:
  TempFolder folder_;
};

TEST_P(CountOfOne, IsSingular) {
  const CountOfOneCase& c = GetParam();
  folder_.Write("image.iic", c.image);
  if (!c.helper.empty()) folder_.Write("helper.hex", c.helper);
  std::vector<std::string> args = c.args;
  // Replaces whole arguments only, because the paths are not known until the fixture has made its
  // folder. A placeholder inside a longer argument would stay as it is.
  for (auto& arg : args) {
    if (arg == "{image}") arg = folder_.File("image.iic");
    if (arg == "{helper}") arg = folder_.File("helper.hex");
  }
  const CliRun run = RunCli(args);
  // Descriptions go to stdout and refusals to stderr, so both are joined and one check serves
  // every case.
  const std::string all = run.out + run.err;
  EXPECT_NE(all.find(c.expected), std::string::npos) << all;
  // Searches the whole output, not just the expected phrase, so a wrong plural elsewhere in the
  // same run fails the case too.
  EXPECT_FALSE(CountsOneInThePlural(all)) << all;
}

INSTANTIATE_TEST_SUITE_P(Texts, CountOfOne, testing::ValuesIn(CountOfOneCases()),
                         [](const testing::TestParamInfo<CountOfOneCase>& info) { return std::string(info.param.name); });

}  // namespace
