/*
 * Builds the whole CLI11 parser when a CommandLine is constructed. The helpers create the
 * subcommands, bind their options to fields of the CommandLine and keep a pointer to each
 * subcommand. Parsing then runs the checks and fills the fields, after which DispatchCommand reads
 * the pointers to see which command was given. The options refer to the fields themselves, so the
 * object must stay where it is while app parses. Some fields serve two commands: files and all
 * belong to update and verify, imageFile to image info and image try.
 */
#include "cli/command_line/command_line.h"

#include <cstdlib>

#include "cli/command_line/help_text.h"
#include "cli/command_line/number_checks.h"
#include "cli/command_line/old_spellings.h"
#include "cli/files/update_files.h"
#include "cli/system/system_calls.h"

namespace qm520cli {

namespace {

// A command with its help's closing part.
// The description is what the top-level help lists; details, when given, come in the
// command's own help only, ahead of its examples.
CLI::App* AddCommand(CLI::App& parent, const char* name, const char* description,
                     const std::vector<std::string>& examples, const std::string& details = "") {
  // The parent app owns the new subcommand, so the returned pointer needs no delete and is good
  // only as long as the parent lives.
  CLI::App* command = parent.add_subcommand(name, description);
  // Without details the footer is the examples alone; otherwise a blank line parts the two.
  command->footer((details.empty() ? std::string() : details + "\n\n") + CommandFooter(examples));
  return command;
}

// A positional argument shows only its name in the help: the name is its placeholder.
CLI::Option* Positional(CLI::App& command, const char* name, int& value, const char* description) {
  // The checks see the text as typed and the conversion comes after them: 0x7f has to pass both
  // before value becomes 127. A missing argument fails the parse, so the command's handler need
  // not expect an unset value.
  return command.add_option(name, value, description)->required()->type_name("")->check(DecimalOrHex())->check(ByteRange());
}

// Neither path is checked while parsing, so a file that does not exist is not refused here. An
// option left out leaves its field as it was.
void AddFileOptions(CLI::App& command, UpdateFileOptions& files, const char* imageDescription) {
  command.add_option("--helper", files.helper, "Helper firmware, an Intel HEX file (default Vend_Ax.hex)")
      ->type_name("FILE");
  command.add_option("--image", files.image, imageDescription)->type_name("FILE");
}

// The options that override one check of the files each; update lists them together.
void AddHelperChecksumOverride(CLI::App& command, UpdateFileOptions& files) {
  // Both update and verify take this flag because both load the helper firmware. The flags that
  // concern writing the image are on update alone.
  command.add_flag(kForceHelperChecksumOption, files.forceHelperChecksum,
                   "Load a helper file whose record checksums are missing or wrong,\n"
                   "as the updater's dialog does (it never reads them)");
}

// wait --timeout: seconds, fractions allowed, above 0 and up to a day.
CLI::Validator WaitSeconds() {
  // For CLI11 an empty result accepts the value and any other string is the error shown to the
  // user. The empty description at the end keeps the validator from adding text to the option's
  // placeholder in the help.
  return CLI::Validator(
      [](std::string& text) -> std::string {
        // strtod stops at the first character it cannot use and leaves end there, so 30s is
        // refused because end points at the s, while 0.5 is read to its terminator.
        char* end = nullptr;
        const double seconds = std::strtod(text.c_str(), &end);
        // The range is written as a negated "inside" test so that nan, which strtod reads as a
        // number, is refused too: every ordered comparison with it is false. inf fails the upper
        // limit, and 86400 itself passes.
        if (text.empty() || end == nullptr || *end != '\0' || !(seconds > 0 && seconds <= 86400))
          return text + " is no number of seconds above 0 and up to 86400";
        return {};
      },
      "");
}

// The options every command takes.
void AddOptionsOfEveryCommand(CommandLine& line) {
  // These options are declared on the top-level app only. They also work after a command's name,
  // as in qm520 query --json, because the constructor turns on fallthrough.
  line.app.add_option("-d,--device", line.instance, "Controller instance to address, 0 to 64 (default 0: the first)")
      ->type_name("N")
      ->check(InstanceNumber())
      ->check(DecimalOrHex());
  line.app.add_flag("--json", line.json, "Print the command's result as one JSON document on stdout");
  line.app.add_option("--usb-timeout", line.timeout, UsbTimeoutDescription())
      ->type_name("MS")
      ->check(DecimalOrHex())
      ->check(TimeoutRange());
  // The pointer is kept so that --verbose can name it below. CLI11 records an exclusion on both
  // options, so the pair is refused in whichever order it is typed.
  CLI::Option* quietFlag =
      line.app.add_flag("-q,--quiet", line.quiet, "Print no progress and no notes: only errors and results");
  line.app.add_flag("-v,--verbose", line.verbose,
                    "Also print what the command works on: the controller (bus, port, node, ids),\n"
                    "the files of update and verify, the USB transfer timeout")
      ->excludes(quietFlag);
}

// The commands that run one export of the library each.
void AddDeviceCommands(CommandLine& line) {
  // DispatchCommand tests the pointer stored here, so a new command needs both a field to keep it
  // in and a line there; without that line it would end with the usage status.
  line.list = AddCommand(line.app, "list", "List the attached controllers with their firmware versions",
                         {"qm520 list", "qm520 list --json"});
  line.query = AddCommand(line.app, "query", "Read the information block and the firmware version (qmQuery)",
                          {"qm520 query", "qm520 -d 1 query --json"});
  line.echo = AddCommand(line.app, "echo", "Send a byte; the controller answers with a byte (qmEcho)",
                         {"qm520 echo 200", "qm520 echo 0x7f --json"});
  Positional(*line.echo, "BYTE", line.echoValue, "The byte to send, 0 to 255");
  line.go = AddCommand(line.app, "goto", "Go to a position (qmGoto)", {"qm520 goto 120", "qm520 -d 1 goto 0x40"});
  Positional(*line.go, "POSITION", line.position, "0 to 255");
  line.step = AddCommand(line.app, "step", "Move one step up (qmStepUp) or down (qmStepDn)",
                         {"qm520 step up", "qm520 -d 1 step down"});
  // The comparison is exact, so UP is refused, and the handler receives one of the two words.
  // Emptying the check's description keeps the list of words from being repeated beside the
  // argument in the help.
  line.step->add_option("DIRECTION", line.direction, "up or down")
      ->required()
      ->type_name("")
      ->check(CLI::IsMember({"up", "down"}).description(""));
  line.zero = AddCommand(line.app, "zero", "Make the current position the zero (qmZero)",
                         {"qm520 zero", "qm520 -d 1 zero --json"});
  line.reset = AddCommand(line.app, "reset", "Reset the controller (qmReset)",
                          {"qm520 reset", "qm520 --usb-timeout 500 reset"});
}

// eeprom read and eeprom write: the user area.
void AddEepromCommands(CommandLine& line) {
  line.eeprom = AddCommand(line.app, "eeprom", "Read or write the controller's eight-byte user EEPROM area",
                           {"qm520 eeprom read", "qm520 eeprom write 0x12 0x34 0 0 0 0 0 255"});
  // read and write are made under eeprom, not under app, so they are recognised only after that
  // word. DispatchCommand tests these two and not their parent.
  line.eepromRead = AddCommand(*line.eeprom, "read", "Read the eight bytes (qmRdEeprom)",
                               {"qm520 eeprom read", "qm520 -d 1 eeprom read --json"});
  line.eepromWrite = AddCommand(*line.eeprom, "write", "Write eight bytes (qmWrEeprom)",
                                {"qm520 eeprom write 0x12 0x34 0 0 0 0 0 255",
                                 "qm520 eeprom write 1 2 3 4 5 6 7 8 --json"});
  // Seven values fail the parse instead of leaving a gap, which is why DispatchCommand can copy
  // the bytes into its array of eight without reporting a short list. Both checks run on every
  // value by itself.
  line.eepromWrite->add_option("BYTES", line.bytes, "Exactly eight bytes, 0 to 255 each")
      ->required()
      ->expected(8)
      ->type_name("")
      ->check(DecimalOrHex())
      ->check(ByteRange());
}

void AddUpdateCommand(CommandLine& line) {
  // The first text is also shown in the top-level list, so it stays short; the long one after the
  // examples appears only in this command's own help. Nothing ties its figures, such as the 81
  // bytes or the 2 seconds, to the code that applies them, so a change there has to be repeated
  // here.
  line.update = AddCommand(line.app, "update",
                           "Replace the firmware in the EEPROM: load the helper firmware into\n"
                           "the chip's RAM, write the image, read it back and compare.",
                           {"qm520 update", "qm520 update --helper Vend_Ax.hex --image QM520I2.iic",
                            "qm520 -d 1 update --json", "qm520 update --dialog-order", "qm520 update --all",
                            "qm520 update --each"},
                           std::string(DefaultFilesDescription()) + " Both are checked before anything\n"
                           "is sent (else exit 4): the helper must load whole (no data record\n"
                           "after one that is not data, none outside the chip's RAM, none of\n"
                           "more than 81 bytes, no blank line before the end record, LF or\n"
                           "CR LF line ends) and every record's checksum must match (the\n"
                           "dialog never reads them; --force-helper-checksum loads it anyway);\n"
                           "the image must be a well-formed 0xC0 or 0xC2 image (--force writes it),\n"
                           "and, tried on an emulated chip as image try does (2 s at most), must\n"
                           "not enumerate with ids the id table does not hold (--force-ids\n"
                           "writes it; one that does not connect in time is written).\n"
                           "The image is written so that an interruption cannot brick the chip:\n"
                           "first byte 0 stops being a boot marker, then every chunk is written and\n"
                           "all but byte 0 read back, and byte 0, the marker, goes last, alone. Cut\n"
                           "off anywhere, the controller comes up with its old firmware, as a bare\n"
                           "FX2 (04b4:8613) or with the new firmware; run qm520 update again. A\n"
                           "cut inside that last write that leaves it 0xC0 gives the chip's default\n"
                           "device with the image's ids: QM520_USB_IDS=VID:PID qm520 update reaches\n"
                           "ids the table lacks, or set the board's EEPROM-disconnect jumper.");
  AddFileOptions(*line.update, line.files, "EEPROM image, 1 to 65535 bytes (default QM520I2.iic)");
  // DispatchCommand turns this flag into EepromWriteOrder::FromAddressZero; without it the order
  // is MarkerLast, which writes byte 0 at the end.
  line.update->add_flag("--dialog-order", line.dialogOrder,
                        "Write from address 0 up, header first, as the updater's dialog does\n"
                        "(cut off, the chip may boot half a firmware and never enumerate)");
  // Parsing only records the wish; the image has not been opened yet.
  line.update->add_flag("--force", line.files.force,
                        "Write an image that is not a well-formed 0xC0 or 0xC2 image\n"
                        "(qm520 image info names its fault)");
  AddHelperChecksumOverride(*line.update, line.files);
  // This has a field of its own, so --force does not set it, and an image that needs both
  // overrides needs both flags.
  line.update->add_flag(kForceIdsOption, line.files.forceIds,
                        "Write an image that enumerates with ids the id table does not hold\n"
                        "(qm520 image try shows them; QM520_USB_IDS adds ids)");
  // Kept for the exclusion below. As --all and --each cannot be given together, it does not matter
  // that DispatchCommand tests --all first.
  CLI::Option* updateAll =
      line.update->add_flag("--all", line.all, "Update every attached controller at once, one qm520 process each");
  line.update
      ->add_flag("--each", line.each,
                 "Bench loop: wait for a controller, update it, wait for it to be unplugged;\n"
                 "again until Ctrl-C, then print the counts")
      ->excludes(updateAll);
}

void AddVerifyCommand(CommandLine& line) {
  // Binds the same files and all fields as update, which is why DispatchCommand looks at the
  // command before it looks at either of them.
  line.verify = AddCommand(line.app, "verify",
                           "Load the helper firmware, read the EEPROM back and compare it\n"
                           "with the image; writes nothing. Same default files as update.",
                           {"qm520 verify", "qm520 verify --image QM520I2.iic", "qm520 -d 1 verify --json",
                            "qm520 verify --all --json"});
  AddFileOptions(*line.verify, line.files, "EEPROM image (default QM520I2.iic)");
  AddHelperChecksumOverride(*line.verify, line.files);
  line.verify->add_flag("--all", line.all, "Verify every attached controller at once, one qm520 process each");
}

void AddWaitCommand(CommandLine& line) {
  const std::string waitText = std::string("Wait until a controller is attached (at once when one is) and print it;\n") +
                               HowWaitLooks() + "; on a terminal it says what it waits for.";
  // add_subcommand takes the description as a string of its own, so waitText may end with this
  // function.
  line.wait = AddCommand(line.app, "wait", waitText.c_str(),
                         {"qm520 wait", "qm520 wait --within 30 && qm520 update", "qm520 wait --json"});
  // No limit can be had only by leaving the option out, since the check refuses both 0 and inf;
  // waitSeconds then keeps its initial value.
  line.wait
      ->add_option("--within", line.waitSeconds, "Seconds to wait at most (default: no limit); exit 3 when none came")
      ->type_name("S")
      ->check(WaitSeconds());
}

// image info and image try: files, no controller.
void AddImageCommands(CommandLine& line) {
  line.image = AddCommand(line.app, "image", "Read an EEPROM image file, or try it on an emulated chip",
                          {"qm520 image info QM520I2.iic", "qm520 image try QM520I2.iic"});
  line.imageInfo = AddCommand(*line.image, "info",
                              "Show what an EEPROM image holds: its kind (0xC0 ids only, 0xC2 boot\n"
                              "image, neither), the ids the controller enumerates with, the config\n"
                              "byte, the load records and the closing record, its size against\n"
                              "65535, and its first structural fault with its offset. Exit 0 for a\n"
                              "well-formed image, 4 for one with a fault. No controller is needed.",
                              {"qm520 image info QM520I2.iic", "qm520 image info firmware.iic --json"});
  // try binds its FILE to the same field further down; the subcommand given decides what is done
  // with it.
  line.imageInfo->add_option("FILE", line.imageFile, "The image file")->required()->type_name("");
  line.imageTry = AddCommand(*line.image, "try",
                             "Boot the image on an emulated FX2 chip in this process for at most\n"
                             "--within S seconds and show what a host meets: whether it connects,\n"
                             "the ids and strings it enumerates with, its interfaces and endpoints,\n"
                             "and whether it answers the controller's query on the bulk pipes, with\n"
                             "its firmware version. Our stand-in controller firmware is modelled;\n"
                             "any other code runs on the chip's 8051 core. Exit 0: connected as a\n"
                             "controller that qm520 finds (ids the id table holds, the query\n"
                             "answered); 1: connected as something else; 3: did not connect in\n"
                             "time, which is inconclusive (a real controller's firmware may wait for\n"
                             "its board, and the emulated chip has none); 4: the file is not a\n"
                             "well-formed image (not tried). No controller is needed.",
                             {"qm520 image try QM520I2.iic", "qm520 image try firmware.iic --within 2 --json"});
  line.imageTry->add_option("FILE", line.imageFile, "The image file")->required()->type_name("");
  // The default of 5 is only words here: nothing in this call sets it. A run without the option
  // uses the initial value of trySeconds, so the text and that value must change together.
  line.imageTry->add_option("--within", line.trySeconds, "Seconds to wait at most for it to connect (default 5)")
      ->type_name("S")
      ->check(WaitSeconds());
}

}  // namespace

// The order of the calls matters, because a CLI11 subcommand copies settings from its parent at
// the moment it is made: what the commands should inherit is set before them, and what they should
// not is set after.
CommandLine::CommandLine() : app(kProgramDescription, "qm520") {
  app.set_version_flag("-V,--version", std::string("qm520 ") + QM520_VERSION, "Print the program's version and exit");
  // Lets a command hand an option it does not know to its parent, through eeprom or image up to
  // app. Moved below the Add calls, it would not reach the commands, and qm520 list --json would
  // fail.
  app.fallthrough();
  // A required argument's name already says that it is needed.
  app.get_formatter()->label("REQUIRED", "");
  // In the order the help lists them.
  AddOptionsOfEveryCommand(*this);
  AddDeviceCommands(*this);
  AddEepromCommands(*this);
  AddUpdateCommand(*this);
  AddVerifyCommand(*this);
  AddWaitCommand(*this);
  AddImageCommands(*this);
  // Set last: a command made after it would take the top-level text as its own.
  app.footer(ProgramFooter());
}

}  // namespace qm520cli
