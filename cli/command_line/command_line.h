// qm520's options and commands, and the values the parser fills in. The parser keeps pointers
// to the values, so a CommandLine stays where it was made.
#pragma once

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/update/update_commands.h"

namespace qm520cli {

// How long image try waits for the image to come onto the emulated bus, unless --within says.
inline constexpr double kDefaultTrySeconds = 5;

struct CommandLine {
  CommandLine();
  CommandLine(const CommandLine&) = delete;
  CommandLine& operator=(const CommandLine&) = delete;

  CLI::App app;

  // Options of every command.
  int instance = 0;
  bool json = false;
  unsigned timeout = 0;  // --usb-timeout; 0: not given
  bool quiet = false;    // -q
  bool verbose = false;  // -v
  std::vector<std::string> oldSpellingNotes;  // what each old spelling given now means

  // The commands' arguments.
  int echoValue = 0;
  int position = 0;
  std::string direction;
  std::vector<int> bytes;
  UpdateFileOptions files;
  bool dialogOrder = false;  // update --dialog-order
  std::string imageFile;
  bool all = false;           // update, verify: every attached controller at once
  bool each = false;          // update: the bench loop
  double waitSeconds = 0;     // wait --within; 0: no limit
  double trySeconds = kDefaultTrySeconds;  // image try --within

  // The arguments as given (old spellings replaced), for the qm520 processes that --all and
  // --each start.
  std::vector<std::string> args;

  CLI::App* list = nullptr;
  CLI::App* query = nullptr;
  CLI::App* echo = nullptr;
  CLI::App* go = nullptr;
  CLI::App* step = nullptr;
  CLI::App* zero = nullptr;
  CLI::App* reset = nullptr;
  CLI::App* eeprom = nullptr;
  CLI::App* eepromRead = nullptr;
  CLI::App* eepromWrite = nullptr;
  CLI::App* update = nullptr;
  CLI::App* verify = nullptr;
  CLI::App* image = nullptr;
  CLI::App* imageInfo = nullptr;
  CLI::App* imageTry = nullptr;
  CLI::App* wait = nullptr;
};

}  // namespace qm520cli
