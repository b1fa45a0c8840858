// What every qm520 command is given: the chosen controller, the output form and the streams.
#pragma once

#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

#include "cli/commands/exit_codes.h"
#include "cli/console/console_boxes.h"
#include "cli/console/console_output.h"
#include "cli/system/node_access.h"

namespace qm520cli {

struct CommandContext {
  int instance = 0;
  bool json = false;
  std::ostream& out;
  ConsoleOutput& console;
  ConsoleBoxes& boxes;
  const NodeAccess& nodeAccess;

  // One "qm520: <text>" line on stderr.
  void Error(const std::string& text) const { console.Line("qm520: " + text); }
  // A "qm520: <text>" line that is no error (what a command waits for, say): not with -q.
  void Note(const std::string& text) const { console.Progress("qm520: " + text); }
  // What a command works on: with -v only.
  void Detail(const std::string& text) const {
    if (console.Verbose()) console.Line("qm520: " + text);
  }
  // A JSON document on stdout, one line.
  void Print(const nlohmann::json& document) const { out << document.dump() << '\n' << std::flush; }

  // The chosen instance is beyond the highest one: says so and gives kExitUsage.
  int InstanceOutOfRange() const {
    Error("instance " + std::to_string(instance) + " is out of range: instances are 0 to 64");
    return kExitUsage;
  }
};

// qmDevice(instance), remembering the library's choice.
int16_t ChooseLibraryInstance(int instance);

// Addresses ctx.instance through the library (qmDevice). Returns 0 when it answers, else the
// exit code, its reason written.
int SelectController(const CommandContext& ctx);

}  // namespace qm520cli
