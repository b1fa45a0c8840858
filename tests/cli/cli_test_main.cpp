/*
 * Runs the command-line tests in one process against an emulator with two controllers. main
 * creates the emulator, keeps a copy of each EEPROM as first built and starts the tests;
 * CliTest::SetUp puts the controllers back to that state before each of its tests. RunCli and
 * RunCliAs call qm520 in-process with string streams for its output. The helpers reach the
 * emulator through g_emulator, so they work only while main holds it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "cli/qm520_app.h"
#include "tests/cli/cli_test_env.h"

namespace {

std::unique_ptr<qm520emu::Emulator> g_emulator;
// Indexed by controller and filled once, before a test can change an EEPROM.
std::vector<std::vector<std::uint8_t>> g_powerOnEeprom;

}  // namespace

qm520emu::Emulator& TestEmulator() { return *g_emulator; }
qm520emu::Controller& TestController(int index) { return g_emulator->controller(index); }

CliRun RunCli(const std::vector<std::string>& args, bool errIsTerminal) {
  std::ostringstream out, err;
  CliRun run;
  run.exit = qm520cli::RunQm520(args, out, err, errIsTerminal);
  run.out = out.str();
  run.err = err.str();
  return run;
}

CliRun RunCliAs(const qm520cli::NodeAccess& nodeAccess, const std::vector<std::string>& args) {
  std::ostringstream out, err;
  CliRun run;
  run.exit = qm520cli::RunQm520(args, out, err, false, nodeAccess);
  run.out = out.str();
  run.err = err.str();
  return run;
}

void CliTest::SetUp() {
  for (int i = 0; i < g_emulator->ControllerCount(); ++i) {
    auto& controller = g_emulator->controller(i);
    controller.ClearFaults();
    controller.CorruptEepromReadAt(std::nullopt);
    controller.SetHelperReply(0, std::nullopt);
    if (!controller.Plugged()) controller.Replug();
    controller.SetEeprom(g_powerOnEeprom[static_cast<std::size_t>(i)]);
    controller.PowerCycle();
    controller.SetUserEeprom({});
    // Comes last, so that nothing the steps above may have logged counts as the test's own
    // traffic.
    controller.ClearLog();
  }
}

ControllerSnapshot Snapshot(int index) {
  auto& controller = TestController(index);
  return {controller.Eeprom(), controller.Ram(), controller.UserEeprom(), controller.Position()};
}

// The logs must be wholly empty, not merely unchanged since the snapshot, so a test that has
// already sent something cannot use this.
void ExpectUntouched(int index, const ControllerSnapshot& before) {
  auto& controller = TestController(index);
  EXPECT_TRUE(controller.BulkOut().empty()) << "controller " << index << " received a command";
  EXPECT_TRUE(controller.Controls().empty()) << "controller " << index << " received a control request";
  EXPECT_EQ(controller.Eeprom(), before.eeprom) << "controller " << index;
  EXPECT_EQ(controller.Ram(), before.ram) << "controller " << index;
  EXPECT_EQ(controller.UserEeprom(), before.userEeprom) << "controller " << index;
  EXPECT_EQ(controller.Position(), before.position) << "controller " << index;
}

// A final line end adds no line: "a\nb" and "a\nb\n" both give two, and empty text gives none.
// Blank lines in between are kept.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

int main(int argc, char** argv) {
  // The testbed must exist before the first libusb_init of the process.
  g_emulator = std::make_unique<qm520emu::Emulator>(2);
  for (int i = 0; i < g_emulator->ControllerCount(); ++i) g_powerOnEeprom.push_back(g_emulator->controller(i).Eeprom());
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  // Ends the emulator inside main, before static objects are destroyed.
  g_emulator.reset();
  return result;
}
