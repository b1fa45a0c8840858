// qm520 image try: images of our own booted on the in-process emulated chip (the stand-in
// controller firmware, an sdcc-built firmware on the core, 0xC0 images, code that never
// connects), in text and JSON with their exit statuses; and update's refusal of an image that
// enumerates with ids the id table does not hold, before anything is sent, unless --force-ids.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <map>
#include <optional>

#include "cli/files/update_files.h"
#include "cli/image/image_trial_verdict.h"
#include "emulator/emulator.h"
#include "emulator/image_trial.h"
#include "emulator/stand_in_firmware.h"
#include "tests/cli/cli_test_env.h"
#include "tests/transfer/temp_folder.h"

namespace {

using nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

Bytes IdsOnlyImage(std::uint16_t vendorId, std::uint16_t productId) {
  return {0xC0, static_cast<std::uint8_t>(vendorId & 0xFF), static_cast<std::uint8_t>(vendorId >> 8),
          static_cast<std::uint8_t>(productId & 0xFF), static_cast<std::uint8_t>(productId >> 8), 0x34, 0x12, 0x00};
}

// Code at 0 in one record, with the config byte given (0x40: the chip stays off the bus).
Bytes CodeImage(const Bytes& code, std::uint8_t config = 0x00) {
  Bytes image = qm520emu::MakeBootImage(0x04B4, 0x8613, 0x0001, code);
  image[7] = config;
  return image;
}

// The code of an Intel HEX file from address 0 up to its highest byte.
Bytes CodeOfHexFile(const std::string& path) {
  std::ifstream in(path);
  std::map<unsigned, std::uint8_t> bytes;
  for (std::string line; std::getline(in, line);) {
    if (line.size() < 11 || line[0] != ':') continue;
    const auto byteAt = [&](std::size_t i) { return static_cast<std::uint8_t>(std::stoi(line.substr(1 + 2 * i, 2), nullptr, 16)); };
    const unsigned count = byteAt(0), address = byteAt(1) << 8 | byteAt(2);
    if (byteAt(3) != 0) continue;
    for (unsigned i = 0; i < count; ++i) bytes[address + i] = byteAt(4 + i);
  }
  Bytes code;
  if (!bytes.empty()) code.resize(bytes.rbegin()->first + 1, 0);
  for (const auto& [address, value] : bytes) code[address] = value;
  return code;
}

// One of the sdcc-built test firmwares of tests/emulator/firmware.
Bytes TestFirmware(const char* name) {
  const Bytes code = CodeOfHexFile(std::string(QM520_TEST_FIRMWARE_DIR) + "/" + name + ".ihx");
  EXPECT_GT(code.size(), 0u) << "no test firmware " << name << " in " << QM520_TEST_FIRMWARE_DIR;
  return code;
}

// code in records of every length up to the boot loader's 1023 bytes, in reverse order, then the
// rest of the FX2LP's memory the loader fills: the top of its 16 KiB and the scratch RAM.
Bytes ManyRecordsImage(const Bytes& code) {
  Bytes image = qm520emu::MakeBootImage(0x04B4, 0x8613, 0x0001, {});
  image.resize(8);  // the header alone
  const auto record = [&image](std::uint16_t address, const Bytes& data) {
    for (unsigned word : {static_cast<unsigned>(data.size()), static_cast<unsigned>(address)}) {
      image.push_back(static_cast<std::uint8_t>(word >> 8));
      image.push_back(static_cast<std::uint8_t>(word & 0xFF));
    }
    image.insert(image.end(), data.begin(), data.end());
  };
  record(0x3C01, Bytes(1023, 0xA5));
  record(0xE000, Bytes(512, 0x5A));
  std::vector<std::pair<std::size_t, std::size_t>> pieces;  // offset, length
  for (std::size_t at = 0, length = 1; at < code.size(); at += length, length = length * 3 % 1023 + 1)
    pieces.emplace_back(at, std::min(length, code.size() - at));
  for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) {
    const auto from = code.begin() + static_cast<std::ptrdiff_t>(piece->first);
    record(static_cast<std::uint16_t>(piece->first), Bytes(from, from + static_cast<std::ptrdiff_t>(piece->second)));
  }
  const Bytes closing{0x80, 0x01, 0xE6, 0x00, 0x00};
  image.insert(image.end(), closing.begin(), closing.end());
  return image;
}

struct TryCase {
  const char* name;
  Bytes image;
  std::vector<std::string> options;
  int exit;
  const char* verdict;
  const char* runs;
  std::optional<std::string> ids;  // when it connects
  std::optional<std::string> version;
  std::size_t endpoints = 0;
  bool doesNothingMore = false;
};

void PrintTo(const TryCase& c, std::ostream* os) { *os << c.name; }

const Bytes kIdleLoop{0x80, 0xFE};              // sjmp $

// The image with a load record that sets CPUCS's reset bit (the CPU is held through the load
// anyway) before its first record.
Bytes WithCpuHoldRecord(Bytes image) {
  const Bytes hold{0x00, 0x01, 0xE6, 0x00, 0x01};
  image.insert(image.begin() + 8, hold.begin(), hold.end());
  return image;
}
const Bytes kBusyLoop{0x04, 0x80, 0xFD};        // inc a; sjmp back to it

std::vector<TryCase> TryCases() {
  const Bytes firmware = TestFirmware("ep0_vendor");
  const Bytes commandSet = TestFirmware("command_set");
  return {
      {"sdcc_controller_on_core", qm520emu::MakeBootImage(0x04B4, 0x8613, 0x0001, commandSet), {}, 0, "controller",
       "code_on_core", "04b4:8613", "7.3", 4},
      {"sdcc_controller_after_a_cpu_hold", WithCpuHoldRecord(qm520emu::MakeBootImage(0x04B4, 0x8613, 0x0001, commandSet)),
       {}, 0, "controller", "code_on_core", "04b4:8613", "7.3", 4},
      {"sdcc_controller_in_many_records", ManyRecordsImage(commandSet), {}, 0, "controller", "code_on_core",
       "04b4:8613", "7.3", 4},
      {"stand_in_controller", qm520emu::MakeControllerImage({0x04B4, 0x8613, 1, 4, 256}), {}, 0, "controller",
       "stand_in_firmware", "04b4:8613", "1.4", 4},
      {"stand_in_largest", qm520emu::MakeControllerImage({0x04B4, 0x8613, 3, 0, 65535}), {}, 0, "controller",
       "stand_in_firmware", "04b4:8613", "3.0", 4},
      {"stand_in_other_ids", qm520emu::MakeControllerImage({0x1209, 0x0001, 2, 7, 256}), {}, 1, "other",
       "stand_in_firmware", "1209:0001", "2.7", 4},
      {"c0_other_ids", IdsOnlyImage(0x1209, 0x0001), {}, 1, "other", "default_device", "1209:0001", std::nullopt, 4},
      {"c0_table_ids", IdsOnlyImage(0x04B4, 0x8613), {}, 1, "other", "default_device", "04b4:8613", std::nullopt, 4},
      {"sdcc_firmware_on_core", qm520emu::MakeBootImage(0x04B4, 0x8613, 0x0001, firmware), {}, 1, "other",
       "code_on_core", "1209:0001", std::nullopt, 2},
      {"idle_code", CodeImage(kIdleLoop), {}, 3, "not_connected", "code_on_core", std::nullopt, std::nullopt, 0, true},
      {"idle_code_off_the_bus", CodeImage(kIdleLoop, 0x40), {}, 3, "not_connected", "code_on_core", std::nullopt,
       std::nullopt, 0, true},
      {"busy_code", CodeImage(kBusyLoop), {"--within", "0.3"}, 3, "not_connected", "code_on_core", std::nullopt,
       std::nullopt},
  };
}

class ImageTry : public CliTest, public testing::WithParamInterface<TryCase> {
 protected:
  TempFolder folder_;
};

TEST_P(ImageTry, ReportsWhatAHostMeetsInJsonAndText) {
  const TryCase& c = GetParam();
  folder_.Write("image.iic", std::string(c.image.begin(), c.image.end()));
  const std::string path = folder_.File("image.iic");
  const auto before = Snapshot(0);

  std::vector<std::string> args{"image", "try", path, "--json"};
  args.insert(args.end(), c.options.begin(), c.options.end());
  const CliRun run = RunCli(args);
  EXPECT_EQ(run.exit, c.exit) << run.err;
  EXPECT_EQ(run.err, "");
  const json report = json::parse(run.out);
  EXPECT_EQ(report["command"], "image try");
  EXPECT_EQ(report["verdict"], c.verdict);
  EXPECT_EQ(report["runs"], c.runs);
  EXPECT_EQ(report["connected"], c.ids.has_value());
  EXPECT_EQ(report["does_nothing_more"], c.doesNothingMore);
  if (c.ids) {
    char ids[16];
    std::snprintf(ids, sizeof ids, "%04x:%04x", report["vendor_id"].get<unsigned>(), report["product_id"].get<unsigned>());
    EXPECT_EQ(ids, *c.ids);
    EXPECT_EQ(report["ids_in_table"], *c.ids == "04b4:8613");
    ASSERT_EQ(report["interfaces"].size(), 1u);
    EXPECT_EQ(report["interfaces"][0]["endpoints"].size(), c.endpoints);
    EXPECT_EQ(report["query"]["answered"], c.version.has_value());
    EXPECT_EQ(report["query"]["version"], c.version ? json(*c.version) : json(nullptr));
    EXPECT_EQ(report["query"]["why"].is_null(), c.version.has_value());
  } else {
    EXPECT_EQ(report["vendor_id"], nullptr);
    EXPECT_EQ(report["query"], nullptr);
  }

  // The text says the same, its verdict last.
  args.erase(args.begin() + 3);
  const CliRun text = RunCli(args);
  EXPECT_EQ(text.exit, c.exit) << text.err;
  const auto lines = Lines(text.out);
  ASSERT_GE(lines.size(), 3u) << text.out;
  EXPECT_EQ(lines[2], std::string("  connected: ") + (c.ids ? "yes" : "no"));
  const std::map<std::string, std::string> verdicts{{"controller", "  verdict: connected as a controller (firmware "},
                                                    {"other", "  verdict: connected as something else: "},
                                                    {"not_connected", "  verdict: did not connect"}};
  EXPECT_EQ(lines.back().rfind(verdicts.at(c.verdict), 0), 0u) << lines.back();
  if (c.ids) {
    EXPECT_NE(text.out.find("  enumerates as: " + *c.ids + ", device id 0x"), std::string::npos) << text.out;
  }
  if (c.exit == 3) {
    EXPECT_NE(lines.back().find(": inconclusive ("), std::string::npos) << lines.back();
  }

  // Neither attached controller was touched.
  ExpectUntouched(0, before);
  EXPECT_TRUE(TestController(1).Controls().empty());
}

INSTANTIATE_TEST_SUITE_P(Images, ImageTry, testing::ValuesIn(TryCases()),
                         [](const testing::TestParamInfo<TryCase>& info) { return std::string(info.param.name); });

class ImageTryTest : public CliTest {
 protected:
  TempFolder folder_;
};

TEST_F(ImageTryTest, TheSampleImageIsAControllerWithItsVersionInText) {
  const std::string sample = std::string(QM520_OUT_DIR) + "/QM520I2.iic";
  const CliRun run = RunCli({"image", "try", sample});
  EXPECT_EQ(run.exit, 0) << run.err;
  EXPECT_EQ(Lines(run.out), (std::vector<std::string>{
                                sample + ": tried on an emulated FX2 for up to 5 s",
                                "  runs: the emulator's stand-in controller firmware (modelled)",
                                "  connected: yes",
                                "  enumerates as: 04b4:8613, device id 0x0102",
                                "  strings: manufacturer none, product none, serial none",
                                "  configuration 1: 1 interface",
                                "    interface 0, alternate 0, class 0xFF: 4 endpoints",
                                "      0x02 bulk OUT, 512 bytes",
                                "      0x04 bulk OUT, 512 bytes",
                                "      0x86 bulk IN, 512 bytes",
                                "      0x88 bulk IN, 512 bytes",
                                "  id table: holds 04b4:8613 (it holds 04b4:8613)",
                                "  query (0x05 on pipe 0, the reply on pipe 2): answered, firmware 1.2",
                                "  verdict: connected as a controller (firmware 1.2)",
                            }));
}

TEST_F(ImageTryTest, CodeOnTheCoreShowsItsOwnDescriptorsAndWhyTheQueryCannotReachIt) {
  const Bytes image = qm520emu::MakeBootImage(0x04B4, 0x8613, 0x0001, TestFirmware("ep0_vendor"));
  folder_.Write("code.iic", std::string(image.begin(), image.end()));
  const CliRun run = RunCli({"image", "try", folder_.File("code.iic")});
  EXPECT_EQ(run.exit, 1) << run.err;
  const auto lines = Lines(run.out);
  const std::vector<std::string> expected{
      "  runs: its code, on the chip's 8051 core",
      "  connected: yes",
      "  enumerates as: 1209:0001, device id 0x1234",
      "  configuration 1: 1 interface",
      "    interface 0, alternate 0, class 0xFF: 2 endpoints",
      "      0x02 bulk OUT, 512 bytes",
      "      0x86 bulk IN, 512 bytes",
      "  id table: does not hold 1209:0001 (it holds 04b4:8613)",
      "  query (0x05 on pipe 0, the reply on pipe 2): not answered: interface 0 has no OUT endpoint as pipe 0 and "
      "IN endpoint as pipe 2, where the library sends its commands and reads their replies",
      "  verdict: connected as something else: 1209:0001, which qm520 does not look for (the id table holds "
      "04b4:8613), and it does not answer the controller's query",
  };
  // Its strings are the test firmware's own affair (command_set's are checked below).
  std::vector<std::string> shown(lines.begin() + 1, lines.end());
  std::erase_if(shown, [](const std::string& line) { return line.rfind("  strings: ", 0) == 0; });
  EXPECT_EQ(shown, expected);
}

// Firmware on the core that serves strings and answers the commands: a controller, as the core
// ran it, with the strings it served (one letter outside ASCII, as UTF-8).
TEST_F(ImageTryTest, AControllerOnTheCoreShowsItsStringsAndVersion) {
  const Bytes image = qm520emu::MakeBootImage(0x04B4, 0x8613, 0x0001, TestFirmware("command_set"));
  folder_.Write("controller.iic", std::string(image.begin(), image.end()));
  const CliRun run = RunCli({"image", "try", folder_.File("controller.iic")});
  EXPECT_EQ(run.exit, 0) << run.err;
  const auto lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 14u) << run.out;
  EXPECT_EQ(lines[1], "  runs: its code, on the chip's 8051 core");
  EXPECT_EQ(lines[3], "  enumerates as: 04b4:8613, device id 0x0703");
  EXPECT_EQ(lines[4], "  strings: manufacturer \"QM520 tests\", product \"Contr\xC3\xB4leur\", serial \"0001\"");
  EXPECT_EQ(lines[12], "  query (0x05 on pipe 0, the reply on pipe 2): answered, firmware 7.3");
  EXPECT_EQ(lines[13], "  verdict: connected as a controller (firmware 7.3)");

  const json report = json::parse(RunCli({"image", "try", "--json", folder_.File("controller.iic")}).out);
  EXPECT_EQ(report["strings"]["product"], "Contr\xC3\xB4leur");
  EXPECT_EQ(report["query"]["reply"], json::array({0, 0, 0, 0, 0, 0, 7, 3}));
}

// What cannot be tried, or is asked wrongly, is said on stderr with its status.
TEST_F(ImageTryTest, RefusesWhatCannotBeTried) {
  Bytes noClosing = CodeImage(kIdleLoop);
  noClosing.resize(noClosing.size() - 5);
  folder_.Write("held.iic", std::string(noClosing.begin(), noClosing.end()));
  struct Case {
    std::vector<std::string> args;
    int exit;
    const char* err;
  };
  const std::vector<Case> cases{
      {{"image", "try", folder_.File("held.iic")}, 4, "is not a well-formed EEPROM image: "},
      {{"image", "try", folder_.File("none.iic")}, 4, ": no such file"},
      {{"image", "try", folder_.File("held.iic"), "--within", "0"}, 2, "--within"},
      {{"image", "try"}, 2, "FILE"},
  };
  for (const auto& c : cases) {
    const CliRun run = RunCli(c.args);
    EXPECT_EQ(run.exit, c.exit) << c.args.back();
    EXPECT_EQ(run.out, "") << c.args.back();
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
  }
}

// The verdict with other tables: ids the table holds make an answering image a controller.
TEST(TrialVerdict, DependsOnTheTableAndTheQuery) {
  qm520emu::TrialResult answering;
  answering.connected = true;
  answering.vendorId = 0x1209;
  answering.productId = 0x0001;
  answering.query.answered = true;
  answering.query.reply = {0, 0, 0, 0, 0, 0, 1, 2};
  qm520emu::TrialResult silent = answering;
  silent.query.answered = false;
  qm520emu::TrialResult absent;
  const std::vector<usb::UsbId> ours{{0x04B4, 0x8613}}, both{{0x04B4, 0x8613}, {0x1209, 0x0001}};
  using qm520cli::TrialVerdict;
  EXPECT_EQ(qm520cli::JudgeTrial(answering, ours), TrialVerdict::SomethingElse);
  EXPECT_EQ(qm520cli::JudgeTrial(answering, both), TrialVerdict::Controller);
  EXPECT_EQ(qm520cli::JudgeTrial(silent, both), TrialVerdict::SomethingElse);
  EXPECT_EQ(qm520cli::JudgeTrial(absent, both), TrialVerdict::NotConnected);
  EXPECT_TRUE(qm520cli::UnreachableIdsFault("x.iic", answering, ours));
  EXPECT_FALSE(qm520cli::UnreachableIdsFault("x.iic", answering, both));
  EXPECT_FALSE(qm520cli::UnreachableIdsFault("x.iic", absent, ours)) << "no certainty, no refusal";
}

// update: an image that enumerates with ids the table does not hold is refused before anything
// is sent, whatever runs it; --force-ids writes it, and the controller then enumerates with
// them. One that does not connect in time, or enumerates with the table's ids, is written.
struct IdsCase {
  const char* name;
  Bytes image;
  bool refused;
};

void PrintTo(const IdsCase& c, std::ostream* os) { *os << c.name; }

std::vector<IdsCase> IdsCases() {
  return {
      {"stand_in_other_ids", qm520emu::MakeControllerImage({0x1209, 0x0001, 2, 7, 256}), true},
      {"c0_other_ids", IdsOnlyImage(0x1209, 0x0001), true},
      {"c0_table_ids", IdsOnlyImage(0x04B4, 0x8613), false},
      {"stand_in_table_ids", qm520emu::MakeControllerImage({0x04B4, 0x8613, 2, 7, 256}), false},
      {"idle_code", CodeImage(kIdleLoop), false},
  };
}

class UpdateIds : public CliTest, public testing::WithParamInterface<IdsCase> {
 protected:
  TempFolder folder_;
};

TEST_P(UpdateIds, AreRefusedBeforeAnythingIsSentUnlessForced) {
  const IdsCase& c = GetParam();
  folder_.Write("image.iic", std::string(c.image.begin(), c.image.end()));
  const std::string image = folder_.File("image.iic");
  const auto before = Snapshot(0);
  const CliRun run = RunCli({"update", "--helper", QM520_TEST_HELPER, "--image", image});
  const bool written = std::equal(c.image.begin(), c.image.end(), TestController(0).Eeprom().begin());
  if (!c.refused) {
    EXPECT_EQ(run.exit, 0) << run.err;
    EXPECT_TRUE(written);
    EXPECT_EQ(run.err.find(qm520cli::kForceIdsOption), std::string::npos) << run.err;
    return;
  }
  EXPECT_EQ(run.exit, 4);
  ASSERT_EQ(Lines(run.err).size(), 1u) << run.err;
  EXPECT_EQ(Lines(run.err)[0],
            "qm520: " + image + " enumerates as 1209:0001 on the emulated chip, which the id table (04b4:8613) does "
            "not hold: once it is written and the controller is switched off and on, qm520 and the library no "
            "longer find it (QM520_USB_IDS adds ids); --force-ids writes it anyway (nothing was sent)");
  ExpectUntouched(0, before);

  // The other overrides do not override this check.
  EXPECT_EQ(RunCli({"update", "--force", "--force-helper-checksum", "--helper", QM520_TEST_HELPER, "--image", image}).exit, 4);
  ExpectUntouched(0, before);

  const CliRun forced = RunCli({"update", "--force-ids", "--helper", QM520_TEST_HELPER, "--image", image});
  EXPECT_EQ(forced.exit, 0) << forced.err;
  EXPECT_NE(forced.err.find("; writing it all the same (--force-ids)\n"), std::string::npos) << forced.err;
  EXPECT_TRUE(std::equal(c.image.begin(), c.image.end(), TestController(0).Eeprom().begin()));
  // What the refusal foretold: after a power cycle the controller has ids qm520 does not look for.
  TestController(0).PowerCycle();
  EXPECT_EQ(TestController(0).VendorId(), 0x1209);
  EXPECT_EQ(TestController(0).ProductId(), 0x0001);
}

INSTANTIATE_TEST_SUITE_P(Images, UpdateIds, testing::ValuesIn(IdsCases()),
                         [](const testing::TestParamInfo<IdsCase>& info) { return std::string(info.param.name); });

// update -v says why an image's ids stay unknown: the chip can do nothing more with it (told at
// once), or the 2 s ran out.
TEST_F(ImageTryTest, UpdateSaysWhyTheIdsOfAnImageThatDidNotConnectAreUnknown) {
  Bytes held = CodeImage(kIdleLoop);
  held.back() = 0x01;  // the closing record keeps the CPU in reset
  const struct {
    const char* name;
    Bytes image;
    const char* line;
  } cases[] = {
      {"idle", CodeImage(kIdleLoop),
       "did not connect on the emulated chip and does nothing more there (the code is idle, waiting for an "
       "interrupt that nothing on a bare chip raises): its ids are not known, and it is written"},
      {"held", held,
       "did not connect on the emulated chip and does nothing more there (the CPU stays held: the boot loader did "
       "not start it): its ids are not known, and it is written"},
  };
  for (const auto& c : cases) {
    folder_.Write("image.iic", std::string(c.image.begin(), c.image.end()));
    const CliRun run = RunCli({"update", "-v", "--force", "--helper", QM520_TEST_HELPER, "--image", folder_.File("image.iic")});
    EXPECT_EQ(run.exit, 0) << c.name << run.err;
    EXPECT_NE(run.err.find(folder_.File("image.iic") + " " + c.line + "\n"), std::string::npos) << c.name << run.err;
  }
}

}  // namespace
