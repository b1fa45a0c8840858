/*
 * Holds the fixed wording of the help and builds the closing part of each command's help. The two
 * constants are finished texts, already broken into lines; the function puts the shared options
 * first and the caller's examples after them. The numbers in these texts are literals, so a
 * changed range, default or exit status has to be changed here as well.
 */
#include "cli/help_text.h"

namespace qm520cli {

const char kProgramDescription[] =
    "Commands for QM520-USB controllers: list them, send one command of the qmUSB library, or\n"
    "replace the firmware in a controller's EEPROM.";

// The statuses repeat the ExitCode values, and the order in the last sentence repeats the ranking
// declared for WorseExit; the three must stay in step. The text ends without a line break.
const char kProgramFooter[] =
    "Every command takes -d/--device N, --json and --timeout MS, before or after it;\n"
    "qm520 COMMAND --help describes each command.\n"
    "Numbers are decimal, or hexadecimal with 0x. The controller takes one byte per value, so\n"
    "echo and goto take 0 to 255 and eeprom write eight bytes of 0 to 255 each.\n"
    "update writes the image's header chunk last, so that an interruption leaves the old\n"
    "firmware, a bare FX2 chip that update re-flashes, or the new firmware; --dialog-order\n"
    "writes it first, as the updater's dialog does (see qm520 update --help).\n"
    "\n"
    "Examples:\n"
    "  qm520 list\n"
    "  qm520 -d 1 query --json\n"
    "  qm520 update --helper Vend_Ax.hex --image QM520I2.iic\n"
    "  qm520 update --all          (every attached controller at once)\n"
    "  qm520 update --each         (the bench loop: one controller after another)\n"
    "  qm520 image info QM520I2.iic\n"
    "\n"
    "Exit status:\n"
    "  0  success\n"
    "  1  the controller failed or refused the command (the reason is on stderr); update,\n"
    "     verify: not verified, the last line names the cause (busy, gone, refused)\n"
    "  2  bad usage: an unknown command or option, a number out of range\n"
    "  3  no controller attached, or none at the instance given with -d\n"
    "  4  a missing, unreadable or faulty input file (nothing was sent); an image that is\n"
    "     not a well-formed 0xC0/0xC2 image (update --force writes it); image info: a fault\n"
    "  5  update, verify: the EEPROM read back differs from the image\n"
    "  6  no access: this user may not open the controller's device node (the udev rule\n"
    "     60-qm520-usb.rules grants it; see man qm520)\n"
    "update --all, verify --all and update --each exit with the worst status of their\n"
    "controllers: 5, then 1, 4, 6, 3, 2, 0.";

std::string CommandFooter(const std::vector<std::string>& examples) {
  std::string footer =
      "Options of every command, before or after it:\n"
      "  -d,--device N               Controller instance to address, 0 to 64 (default 0: the first)\n"
      "  --json                      Print the result as one JSON document on stdout\n"
      "  --timeout MS                Milliseconds each USB transfer may take (1 to 600000, default 3000)\n"
      "Exit statuses: qm520 --help.\n"
      "\n"
      "Examples:";
  // The line break goes before each example, so the footer ends without one, like the other texts.
  // An empty list leaves the heading "Examples:" standing alone.
  for (const auto& example : examples) footer += "\n  " + example;
  return footer;
}

}  // namespace qm520cli
