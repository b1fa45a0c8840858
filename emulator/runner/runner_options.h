// The runner's command line: which controllers to attach and which faults to arm on them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "emulator/emulator.h"

namespace qm520emu {

struct FaultOption {
  Fault fault;
  FaultTarget target;
};

struct RunnerOptions {
  std::uint8_t firmwareMajor = 1;
  std::uint8_t firmwareMinor = 1;
  std::optional<std::string> eepromFile;
  std::optional<std::string> ramOutFile;
  int controllers = 1;
  std::vector<FaultOption> faults;
  int faultCount = -1;
  int faultAfter = 0;  // each fault lets this many of the transfers it would hit pass first
  std::optional<std::size_t> unplugAfter;
  // --cut-in-write: the power goes at this step of the EEPROM's write traffic; torn bytes as
  // --torn-seed chooses them; --glitched-stop makes a stop of a cut in the middle of a page.
  std::optional<std::uint64_t> cutInWrite;
  std::uint64_t tornSeed = 0;
  bool glitchedStop = false;
  std::optional<std::uint16_t> corruptEepromAt;
  std::optional<int> faultyController;  // the faults hit only this one (0-based); else all
  bool verbose = false;
  bool powerCycle = false;  // power-cycle the running emulators' controllers instead of running a program
  // --write-image: write a controller image of imageSize bytes to this file and exit.
  std::optional<std::string> writeImageFile;
  std::size_t imageSize = 0;
  bool eepromDisconnected = false;
  EepromTiming timing;
  std::vector<std::string> command;  // PROGRAM ARGS
};

// The exit status of bad usage (an unknown option, a bad value, no PROGRAM), as qm520's.
constexpr int kRunnerUsageExit = 2;

// Parses argv. Returns an exit code to end with at once (0 after --help or --version, on
// stdout; --write-image is done by the caller, without PROGRAM; kRunnerUsageExit on a usage error, after one line "qm520-emu: WHAT (qm520-emu --help)"
// on stderr), or nothing when the runner should go on.
std::optional<int> ParseRunnerOptions(int argc, char** argv, RunnerOptions& options);

}  // namespace qm520emu
