#include "cli/qm520_app.h"

#include <cstdlib>

#include "cli/command_line/command_dispatch.h"
#include "cli/command_line/command_line.h"
#include "cli/command_line/command_parse.h"
#include "cli/commands/command_context.h"
#include "cli/console/console_boxes.h"
#include "cli/console/console_output.h"
#include "cli/system/child_runs.h"
#include "cli/system/system_calls.h"
#include "platform/usb_common/usb_settings.h"

namespace qm520cli {

namespace {

void SetTimeout(unsigned milliseconds) {
  // The library and the USB layer read it on their first use, which is still to come.
  SetEnvironment("QM520_USB_TIMEOUT_MS", std::to_string(milliseconds));
}

// Set by update --all for the qm520 it runs per controller (see child_runs.h).
bool ProgressLinesWanted() {
  const char* value = std::getenv(kProgressLinesVariable);
  return value != nullptr && std::string(value) == "1";
}

}  // namespace

int RunQm520(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool errIsTerminal) {
  return RunQm520(args, out, err, errIsTerminal, SystemNodeAccess);
}

int RunQm520(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool errIsTerminal,
             const NodeAccess& nodeAccess) {
  CommandLine line;
  if (const auto exit = ParseCommandLine(line, args, out, err)) return *exit;
  if (line.timeout != 0) SetTimeout(line.timeout);
  // qm520 reads the id table and the timeout itself, beside libqmusb's own reading of them.
  usb::HandSettingsOn();
  ConsoleOutput console(err, errIsTerminal, !errIsTerminal && ProgressLinesWanted());
  console.SetVerbosity(line.quiet ? Verbosity::Quiet : line.verbose ? Verbosity::Verbose : Verbosity::Normal);
  for (const auto& note : line.oldSpellingNotes) console.Progress("qm520: " + note);
  ConsoleBoxes boxes(console);
  const CommandContext ctx{line.instance, line.json, out, console, boxes, nodeAccess};
  return DispatchCommand(line, ctx);
}

}  // namespace qm520cli
