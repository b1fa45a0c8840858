// Each device command: the one packet it sends, what it prints, and its JSON.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/commands/controller_checks.h"
#include "platform/usb/usb_device.h"
#include "tests/cli/cli_test_env.h"

namespace {

using nlohmann::json;

// One command line with the packet, text and JSON it must produce. Both parameterised tests below
// run over the same cases, so a new command needs a single entry to be checked in both forms.
struct CommandCase {
  const char* name;
  std::vector<std::string> args;
  std::vector<std::uint8_t> packet;  // what the controller receives on its bulk-out pipe
  std::string text;                  // stdout without --json
  // Only the keys named here are compared, so a case may leave out fields it does not care about.
  json expected;                     // fields of the --json document
};

void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

class DeviceCommandTest : public CliTest, public testing::WithParamInterface<CommandCase> {};

// Keeps the bytes of each logged transfer, in the order sent, and drops the rest of the record.
std::vector<std::vector<std::uint8_t>> Packets(int controller) {
  std::vector<std::vector<std::uint8_t>> packets;
  for (const auto& record : TestController(controller).BulkOut()) packets.push_back(record.data);
  return packets;
}

TEST_P(DeviceCommandTest, SendsItsPacketAndPrintsTheReply) {
  const CommandCase& c = GetParam();
  // Eight different bytes, so that eeprom_read would show a reply in the wrong order. The other
  // cases do not depend on them.
  TestController().SetUserEeprom({0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0xF0});
  const CliRun run = RunCli(c.args);
  EXPECT_EQ(run.exit, 0) << run.err;
  EXPECT_EQ(run.out, c.text);
  EXPECT_EQ(run.err, "");
  // The whole log must be this one packet: an extra query sent before or after the command fails
  // the case too.
  EXPECT_EQ(Packets(0), std::vector<std::vector<std::uint8_t>>{c.packet});
  // Without -d the command goes to instance 0, so the second controller must stay silent.
  EXPECT_TRUE(Packets(1).empty());
}

TEST_P(DeviceCommandTest, JsonCarriesTheSameResult) {
  const CommandCase& c = GetParam();
  TestController().SetUserEeprom({0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0xF0});
  std::vector<std::string> args = c.args;
  // Appended last, after the command's own arguments, which also shows that --json is taken behind
  // them.
  args.push_back("--json");
  const CliRun run = RunCli(args);
  ASSERT_EQ(run.exit, 0) << run.err;
  const json document = json::parse(run.out);
  EXPECT_EQ(document["instance"], 0);
  for (const auto& [key, value] : c.expected.items()) EXPECT_EQ(document[key], value) << key << " in " << run.out;
  // The JSON form must cost no more traffic than the text form.
  EXPECT_EQ(Packets(0), std::vector<std::vector<std::uint8_t>>{c.packet});
}

// The first byte of a packet selects the command and the arguments follow it one byte each: goto
// 255 is 0x04 0xff. The firmware version is read from the last two bytes of the information block,
// here 1 and 1. Echo prints its reply in decimal, so 0xF0 comes back as 240, whereas EEPROM bytes
// are printed in hexadecimal. The eeprom_write case mixes both notations to show that either is
// accepted. Commands that have no result to show leave stdout empty.
INSTANTIATE_TEST_SUITE_P(
    Commands, DeviceCommandTest,
    testing::Values(
        CommandCase{"query", {"query"}, {0x05},
                    "Firmware Version: 1.1\nInformation block: 0x00 0x51 0x05 0x02 0x00 0x00 0x01 0x01\n",
                    {{"command", "query"}, {"firmware_version", "1.1"}, {"firmware", {1, 1}},
                     {"info", {0, 0x51, 5, 2, 0, 0, 1, 1}}}},
        CommandCase{"echo", {"echo", "200"}, {0x01, 200}, "200\n", {{"sent", 200}, {"echo", 200}}},
        CommandCase{"echo_hex", {"echo", "0xF0"}, {0x01, 0xF0}, "240\n", {{"echo", 240}}},
        CommandCase{"goto", {"goto", "255"}, {0x04, 255}, "", {{"command", "goto"}, {"position", 255}}},
        CommandCase{"step_up", {"step", "up"}, {0x08}, "", {{"direction", "up"}}},
        CommandCase{"step_down", {"step", "down"}, {0x07}, "", {{"direction", "down"}}},
        CommandCase{"zero", {"zero"}, {0x09}, "", {{"command", "zero"}}},
        CommandCase{"reset", {"reset"}, {0x06}, "", {{"command", "reset"}}},
        CommandCase{"eeprom_read", {"eeprom", "read"}, {0x02}, "0x10 0x20 0x30 0x40 0x50 0x60 0x70 0xf0\n",
                    {{"command", "eeprom read"}, {"bytes", {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0xF0}}}},
        CommandCase{"eeprom_write", {"eeprom", "write", "0", "1", "2", "3", "4", "5", "0xfe", "255"},
                    {0x03, 0, 1, 2, 3, 4, 5, 0xFE, 0xFF}, "", {{"bytes", {0, 1, 2, 3, 4, 5, 0xFE, 0xFF}}}}),
    [](const testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

// The emulated controller keeps its state between runs, so the steps build on each other: 40, two
// up and one down give 41, and zero returns to 0.
TEST_F(CliTest, CommandsChangeTheControllerAsTheirExportsDo) {
  ASSERT_EQ(RunCli({"goto", "40"}).exit, 0);
  EXPECT_EQ(TestController().Position(), 40);
  ASSERT_EQ(RunCli({"step", "up"}).exit, 0);
  ASSERT_EQ(RunCli({"step", "up"}).exit, 0);
  ASSERT_EQ(RunCli({"step", "down"}).exit, 0);
  EXPECT_EQ(TestController().Position(), 41);
  ASSERT_EQ(RunCli({"zero"}).exit, 0);
  EXPECT_EQ(TestController().Position(), 0);
  // Falling values, so that a reversed or shifted order shows in the controller's memory and in
  // the read that follows.
  ASSERT_EQ(RunCli({"eeprom", "write", "9", "8", "7", "6", "5", "4", "3", "2"}).exit, 0);
  EXPECT_EQ(TestController().UserEeprom(), (std::array<std::uint8_t, 8>{9, 8, 7, 6, 5, 4, 3, 2}));
  EXPECT_EQ(RunCli({"eeprom", "read"}).out, "0x09 0x08 0x07 0x06 0x05 0x04 0x03 0x02\n");
}

TEST_F(CliTest, DeviceOptionAddressesThatControllerOnly) {
  // The option is tried before the command in its short form and after it in its long form. Had
  // the second been ignored, controller 1 would have stayed at 77 and controller 0 moved to 78.
  for (const auto& args : std::vector<std::vector<std::string>>{{"-d", "1", "goto", "77"},
                                                                {"goto", "78", "--device", "1"}}) {
    const CliRun run = RunCli(args);
    EXPECT_EQ(run.exit, 0) << run.err;
  }
  EXPECT_EQ(TestController(1).Position(), 78);
  EXPECT_EQ(TestController(0).Position(), 0);
  EXPECT_TRUE(TestController(0).BulkOut().empty());

  ASSERT_EQ(RunCli({"-d", "1", "eeprom", "write", "1", "1", "1", "1", "1", "1", "1", "1"}).exit, 0);
  EXPECT_EQ(TestController(1).UserEeprom(), (std::array<std::uint8_t, 8>{1, 1, 1, 1, 1, 1, 1, 1}));
  // Still all zero, as SetUp left it.
  EXPECT_EQ(TestController(0).UserEeprom(), (std::array<std::uint8_t, 8>{}));
}

TEST_F(CliTest, ListShowsEveryControllerWithItsVersion) {
  // Only the last two bytes, 2 and 7, differ from the usual block. With one controller changed, a
  // list that asked the same controller twice would show equal versions.
  TestController(1).SetInfoBlock({0, 0x51, 5, 2, 0, 0, 2, 7});
  const CliRun text = RunCli({"list"});
  EXPECT_EQ(text.exit, 0) << text.err;
  EXPECT_EQ(text.out,
            "0  bus 001 port 1  04b4:8613  firmware 1.1\n"
            "1  bus 001 port 2  04b4:8613  firmware 2.7\n");

  const CliRun run = RunCli({"list", "--json"});
  ASSERT_EQ(run.exit, 0) << run.err;
  const json list = json::parse(run.out);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["instance"], 0);
  EXPECT_EQ(list[1]["instance"], 1);
  EXPECT_EQ(list[0]["bus"], 1);
  EXPECT_EQ(list[1]["port_path"], "2");
  EXPECT_EQ(list[0]["id"], "04b4:8613");
  EXPECT_EQ(list[0]["firmware_version"], "1.1");
  EXPECT_EQ(list[1]["firmware_version"], "2.7");
  // The error key is present only in a row whose version could not be read.
  EXPECT_FALSE(list[0].contains("error"));
}

TEST_F(CliTest, ListSaysWhyAVersionCouldNotBeRead) {
  // The fault is on the reply of one controller. The list must still give the other row its
  // version and exit with 0, because an unreadable version belongs to the row and is no failure of
  // the command.
  TestController(1).ArmFault(qm520emu::Fault::Status11, qm520emu::FaultTarget::BulkIn);
  const CliRun run = RunCli({"list", "--json"});
  ASSERT_EQ(run.exit, 0) << run.err;
  const json list = json::parse(run.out);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["firmware_version"], "1.1");
  EXPECT_TRUE(list[1]["firmware_version"].is_null());
  // The library's own message is the reason, and its box is a stderr line with its caption.
  const std::string reason = list[1]["error"];
  EXPECT_FALSE(reason.empty());
  EXPECT_NE(run.err.find("qmUSB: " + reason + "\n"), std::string::npos) << run.err;
}

// An unplugged controller has left the bus: it is not listed, and its instance is no controller.
TEST_F(CliTest, AnUnpluggedControllerIsNotListed) {
  // The higher instance is removed first, so the remaining controller keeps instance 0.
  TestController(1).Unplug();
  const CliRun list = RunCli({"list", "--json"});
  EXPECT_EQ(list.exit, 0) << list.err;
  const json entries = json::parse(list.out);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]["firmware_version"], "1.1");
  EXPECT_FALSE(entries[0].contains("error"));

  const CliRun query = RunCli({"-d", "1", "query"});
  EXPECT_EQ(query.exit, 3);
  EXPECT_EQ(query.out, "");
  // When the library already addresses that instance, its failed open comes first; then qm520's
  // word on that instance (the words themselves: NoControllerText's cases).
  ASSERT_FALSE(query.err.empty());
  // The expected text is built from the bus as it is after the unplugging, with one controller
  // left. Only the last line is compared, since the library may have spoken before it.
  EXPECT_EQ(Lines(query.err).back(), "qm520: " + qm520cli::NoControllerText(1, usb::ListControllers()));

  // This query makes instance 0 the one the library already addresses, so the open that fails
  // below adds the library's own line. Without it, the exact two lines expected could depend on
  // which instance was used before.
  ASSERT_EQ(RunCli({"query"}).exit, 0);
  TestController(0).Unplug();
  const CliRun first = RunCli({"zero"});
  EXPECT_EQ(first.exit, 3);
  // By now both controllers are unplugged, so the text is the one for an empty bus.
  EXPECT_EQ(Lines(first.err), (std::vector<std::string>{
                                  "qmUSB: Failed to open the USB driver.  Please check the USB connection status.",
                                  "qm520: " + qm520cli::NoControllerText(0, usb::ListControllers())}));
}

}  // namespace
