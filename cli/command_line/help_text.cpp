#include "cli/command_line/help_text.h"

#include <algorithm>

#include "cli/commands/exit_codes.h"
#include "cli/system/system_calls.h"

namespace qm520cli {

const char kProgramDescription[] =
    "Commands for QM520-USB controllers: list them, send one command of the qmUSB library, or\n"
    "replace the firmware in a controller's EEPROM.";

namespace {

// Text wrapped at width columns, each line after the first indented by indent.
std::string Wrapped(const std::string& text, std::size_t width, const std::string& indent) {
  std::string result, line;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t to = text.find(' ', from);
    if (to == std::string::npos) to = text.size();
    const std::string word = text.substr(from, to - from);
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      result += line + "\n" + indent;
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    from = to + 1;
  }
  return result + line;
}

}  // namespace

// A help text's line ends as spaces.
std::string OneLineText(std::string text) {
  for (char& c : text)
    if (c == '\n') c = ' ';
  return text;
}

std::string ProgramFooter() {
  std::string footer =
      "Every command takes -d/--device N, --json, --usb-timeout MS, -q and -v, before or after it;\n"
      "qm520 COMMAND --help describes each command.\n"
      "Numbers are decimal, or hexadecimal with 0x. The controller takes one byte per value, so\n"
      "echo and goto take 0 to 255 and eeprom write eight bytes of 0 to 255 each.\n"
      "update writes the boot marker last and alone, after the rest is read back, so that an\n"
      "interruption leaves the old firmware, a bare FX2 chip that update re-flashes, the new\n"
      "firmware, or (a marker torn to 0xC0) a default device with the new ids; --dialog-order\n"
      "writes the header first, as the updater's dialog does (see qm520 update --help).\n"
      "\n"
      "Examples:\n"
      "  qm520 list\n"
      "  qm520 -d 1 query --json\n"
      "  qm520 update --helper Vend_Ax.hex --image QM520I2.iic\n"
      "  qm520 update --all          (every attached controller at once)\n"
      "  qm520 update --each         (the bench loop: one controller after another)\n"
      "  qm520 image info QM520I2.iic\n"
      "\n"
      "Exit status:";
  for (const auto& row : kExitStatusTable) {
    const std::string status = std::to_string(row.status);
    footer += "\n  " + std::string(3 - std::min<std::size_t>(status.size(), 3), ' ') + status + "  " +
              Wrapped(row.status == kExitNoAccess && NoAccessExitDescription() ? NoAccessExitDescription() : row.meaning,
                      84, std::string(7, ' '));
  }
  footer +=
      "\nupdate --all, verify --all and update --each exit with the worst status of their\n"
      "controllers: 5, then 1, 4, 6, 3, 2, 0.";
  return footer;
}

std::string CommandFooter(const std::vector<std::string>& examples) {
  std::string footer =
      "Options of every command, before or after it:\n"
      "  -d,--device N               Controller instance to address, 0 to 64 (default 0: the first)\n"
      "  --json                      Print the result as one JSON document on stdout\n";
  footer += "  --usb-timeout MS            " + Wrapped(OneLineText(UsbTimeoutDescription()), 70, std::string(30, ' ')) +
            "\n"
            "  -q,--quiet                  No progress and no notes: only errors and results\n"
            "  -v,--verbose                Also what the command works on (controller, files, timeout)\n"
            "Exit statuses: qm520 --help.\n"
            "\n"
            "Examples:";
  for (const auto& example : examples) footer += "\n  " + example;
  return footer;
}

}  // namespace qm520cli
