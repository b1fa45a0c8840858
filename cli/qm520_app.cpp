#include "cli/qm520_app.h"

#include <cctype>
#include <cstdlib>
#include <string_view>

#include <CLI/CLI.hpp>

#include "cli/command_context.h"
#include "cli/console_boxes.h"
#include "cli/console_output.h"
#include "cli/controller_list.h"
#include "cli/device_commands.h"
#include "cli/exit_codes.h"
#include "cli/update_commands.h"

namespace qm520cli {

namespace {

constexpr char kDescription[] =
    "Commands for QM520-USB controllers: list them, send one command of the qmUSB library, or\n"
    "replace the firmware in a controller's EEPROM.";

constexpr char kFooter[] =
    "Every command takes -d/--device N, --json and --timeout MS, before or after it.\n"
    "Numbers are decimal, or hexadecimal with 0x. The controller takes one byte per value, so\n"
    "echo and goto take 0 to 255 and eeprom write eight bytes of 0 to 255 each.\n"
    "\n"
    "Exit status:\n"
    "  0  success\n"
    "  1  the controller failed or refused the command (the reason is on stderr)\n"
    "  2  bad usage: an unknown command or option, a number out of range\n"
    "  3  no controller attached, or none at the instance given with -d\n"
    "  4  a missing, unreadable or faulty input file (nothing was sent)\n"
    "  5  update, verify: the EEPROM read back differs from the image\n"
    "  6  no access: this user may not open the controller's device node (the udev rule\n"
    "     60-qm520-usb.rules grants it; see man qm520)";

// A leading zero would make strtoll read the number as octal ("010" as 8): refused instead.
const CLI::Validator kDecimalOrHex(
    [](std::string& text) -> std::string {
      std::string_view digits = text;
      if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
      if (digits.size() > 1 && digits[0] == '0' && std::isdigit(static_cast<unsigned char>(digits[1])))
        return "write " + text + " without leading zeros (decimal) or with 0x (hexadecimal)";
      return {};
    },
    "", "decimal or 0x hexadecimal");

const CLI::Range kByte(0, 255);

void SetTimeout(unsigned milliseconds) {
  // The library and the USB layer read it on their first use, which is still to come.
  setenv("QM520_USB_TIMEOUT_MS", std::to_string(milliseconds).c_str(), 1);
}

}  // namespace

int RunQm520(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool errIsTerminal) {
  return RunQm520(args, out, err, errIsTerminal, SystemNodeAccess);
}

int RunQm520(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool errIsTerminal,
             const NodeAccess& nodeAccess) {
  CLI::App app(kDescription, "qm520");
  app.footer(kFooter);
  app.set_version_flag("--version", std::string("qm520 ") + QM520_VERSION);
  app.fallthrough();

  int instance = 0;
  bool json = false;
  unsigned timeout = 0;
  app.add_option("-d,--device", instance, "Controller instance to address, 0 to 64 (default 0: the first)")
      ->check(CLI::NonNegativeNumber)
      ->check(kDecimalOrHex);
  app.add_flag("--json", json, "Print the command's result as one JSON document on stdout");
  app.add_option("--timeout", timeout, "Milliseconds each USB transfer may take (1 to 600000, default 3000)")
      ->check(CLI::Range(1u, 600000u))
      ->check(kDecimalOrHex);

  CLI::App* list = app.add_subcommand("list", "List the attached controllers with their firmware versions");
  CLI::App* query = app.add_subcommand("query", "Read the information block and the firmware version (qmQuery)");
  int echoValue = 0;
  CLI::App* echo = app.add_subcommand("echo", "Send a byte; the controller answers with a byte (qmEcho)");
  echo->add_option("VALUE", echoValue, "0 to 255")->required()->check(kDecimalOrHex)->check(kByte);
  int position = 0;
  CLI::App* go = app.add_subcommand("goto", "Go to a position (qmGoto)");
  go->add_option("POSITION", position, "0 to 255")->required()->check(kDecimalOrHex)->check(kByte);
  std::string direction;
  CLI::App* step = app.add_subcommand("step", "Move one step up (qmStepUp) or down (qmStepDn)");
  step->add_option("DIRECTION", direction, "up or down")->required()->check(CLI::IsMember({"up", "down"}));
  CLI::App* zero = app.add_subcommand("zero", "Make the current position the zero (qmZero)");
  CLI::App* reset = app.add_subcommand("reset", "Reset the controller (qmReset)");
  CLI::App* eeprom = app.add_subcommand("eeprom", "Read or write the controller's eight-byte user EEPROM area");
  CLI::App* eepromRead = eeprom->add_subcommand("read", "Read the eight bytes (qmRdEeprom)");
  std::vector<int> bytes;
  CLI::App* eepromWrite = eeprom->add_subcommand("write", "Write eight bytes (qmWrEeprom)");
  eepromWrite->add_option("BYTES", bytes, "Exactly eight bytes, 0 to 255 each")
      ->required()
      ->expected(8)
      ->check(kDecimalOrHex)
      ->check(kByte);

  UpdateFileOptions files;
  CLI::App* update = app.add_subcommand(
      "update",
      "Replace the firmware in the EEPROM: load the helper firmware into\n"
      "the chip's RAM, write the image, read it back and compare.\n"
      "Default files: Vend_Ax.hex and QM520I2.iic beside qm520, else in\n"
      "<folder of qm520>/../lib/qm520/. Both are checked before anything\n"
      "is sent.");
  update->add_option("--helper", files.helper, "Helper firmware, an Intel HEX file (default Vend_Ax.hex)");
  update->add_option("--image", files.image, "EEPROM image, 1 to 65535 bytes (default QM520I2.iic)");
  CLI::App* verify = app.add_subcommand(
      "verify",
      "Load the helper firmware, read the EEPROM back and compare it\n"
      "with the image; writes nothing. Same default files as update.");
  verify->add_option("--helper", files.helper, "Helper firmware, an Intel HEX file (default Vend_Ax.hex)");
  verify->add_option("--image", files.image, "EEPROM image (default QM520I2.iic)");

  std::vector<std::string> argvStorage{"qm520"};
  argvStorage.insert(argvStorage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& arg : argvStorage) argv.push_back(arg.data());
  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::ParseError& error) {
    // --help and --version end here with 0; any other parse error is bad usage.
    if (error.get_exit_code() == 0) return app.exit(error, out, err);
    err << "qm520: " << error.what() << " (qm520 --help)\n" << std::flush;
    return kExitUsage;
  }

  // A missing command is checked here rather than by the parser, so that an unknown word is
  // named as such instead of being reported as a missing command.
  if (app.get_subcommands().empty() || (*eeprom && !*eepromRead && !*eepromWrite)) {
    err << "qm520: " << (*eeprom ? "eeprom needs read or write" : "a command is required: list, query, echo, goto, "
                                                                  "step, zero, reset, eeprom, update or verify")
        << " (qm520 --help)\n" << std::flush;
    return kExitUsage;
  }

  if (timeout != 0) SetTimeout(timeout);
  ConsoleOutput console(err, errIsTerminal);
  ConsoleBoxes boxes(console);
  const CommandContext ctx{instance, json, out, console, boxes, nodeAccess};

  if (*list) return RunList(ctx);
  if (*query) return RunQuery(ctx);
  if (*echo) return RunEcho(ctx, echoValue);
  if (*go) return RunGoto(ctx, position);
  if (*step) return RunStep(ctx, direction);
  if (*zero) return RunZero(ctx);
  if (*reset) return RunReset(ctx);
  if (*eepromRead) return RunEepromRead(ctx);
  if (*eepromWrite) {
    std::array<int, 8> values{};
    std::copy(bytes.begin(), bytes.end(), values.begin());
    return RunEepromWrite(ctx, values);
  }
  if (*update) return RunUpdate(ctx, files);
  if (*verify) return RunVerify(ctx, files);
  return kExitUsage;
}

}  // namespace qm520cli
