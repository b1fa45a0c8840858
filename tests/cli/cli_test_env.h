// qm520 run in the test process against two emulated controllers: its output, its stderr and
// its exit code, and the emulated controllers to inspect before and after.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/system/node_access.h"
#include "emulator/emulator.h"

struct CliRun {
  int exit = -1;
  std::string out;
  std::string err;
};

// Runs qm520 with args (the program name left out); errIsTerminal as if stderr were a terminal.
CliRun RunCli(const std::vector<std::string>& args, bool errIsTerminal = false);
// The same for a user whom nodeAccess tells which device nodes may be opened (the tests may run
// as root, who may open every node).
CliRun RunCliAs(const qm520cli::NodeAccess& nodeAccess, const std::vector<std::string>& args);

qm520emu::Emulator& TestEmulator();
qm520emu::Controller& TestController(int index = 0);

// Every test starts from two plugged controllers with their power-on EEPROM, booted, with no
// faults armed and empty logs.
class CliTest : public testing::Test {
 protected:
  void SetUp() override;
};

// What a command must not have touched: nothing sent to either controller.
struct ControllerSnapshot {
  std::vector<std::uint8_t> eeprom, ram;
  std::array<std::uint8_t, 8> userEeprom{};
  int position = 0;
};
ControllerSnapshot Snapshot(int index);
void ExpectUntouched(int index, const ControllerSnapshot& before);

// The lines of a text, without their line ends.
std::vector<std::string> Lines(const std::string& text);
