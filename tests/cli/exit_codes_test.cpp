// Exit codes, bad arguments that touch nothing, --help on every command and --version.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "tests/cli/cli_test_env.h"

namespace {

// A command line that must be refused, with the part of the message that explains why. The message
// is matched as a fragment, so the cases need not repeat the whole line.
struct UsageCase {
  const char* name;
  std::vector<std::string> args;
  std::string message;  // part of the one stderr line
  std::string help;     // the help the line points at, at its end ("": it names none)
};

void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class BadUsageTest : public CliTest, public testing::WithParamInterface<UsageCase> {};

// Shared check for all refusals: exit status 2, nothing on stdout, one line on stderr, and both
// controllers as they were. The snapshots must be taken before the run, since they are what
// ExpectUntouched compares with.
TEST_P(BadUsageTest, IsOneLineExitTwoAndTouchesNothing) {
  const auto before0 = Snapshot(0), before1 = Snapshot(1);
  const CliRun run = RunCli(GetParam().args);
  EXPECT_EQ(run.exit, 2);
  EXPECT_EQ(run.out, "");
  const auto lines = Lines(run.err);
  // Must stop the test on failure, because the checks below read the first line.
  ASSERT_EQ(lines.size(), 1u) << run.err;
  // rfind from position 0 can match only at the start, so this tests for the prefix.
  EXPECT_EQ(lines[0].rfind("qm520: ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find(GetParam().message), std::string::npos) << lines[0];
  if (!GetParam().help.empty()) {
    // For the help "qm520 echo" the line must end in " (qm520 echo --help)".
    const std::string pointer = " (" + GetParam().help + " --help)";
    // Needed before the subtraction below: with a shorter line the unsigned difference would wrap
    // and substr would throw.
    ASSERT_GE(lines[0].size(), pointer.size()) << lines[0];
    EXPECT_EQ(lines[0].substr(lines[0].size() - pointer.size()), pointer) << lines[0];
  }
  // Short enough to read at a glance: no parser internals written out.
  EXPECT_LE(lines[0].size(), 160u) << lines[0];
  // Controller 1 is checked as well, because some cases address it with -d 1.
  ExpectUntouched(0, before0);
  ExpectUntouched(1, before1);
}

// The help named at the end belongs to the command on the line, even when the faulty option is a
// general one: "-d x query" points at qm520 query. If no command was recognised, it is the
// top-level help. The range of instances is refused in two ways: -1 and x point at the help, while
// 65 has its own message without a pointer. 64 is the highest instance accepted, and the next test
// shows that it ends in status 3 instead of 2.
INSTANTIATE_TEST_SUITE_P(
    Arguments, BadUsageTest,
    testing::Values(
        UsageCase{"no_command", {}, "a command is required", "qm520"},
        UsageCase{"unknown_command", {"jump"}, "jump is not a command of qm520, which takes list, query,", "qm520"},
        UsageCase{"misspelt_command", {"qurey"}, "qurey is not a command of qm520; did you mean query?", "qm520"},
        UsageCase{"misspelt_command_after_option", {"-d", "1", "lsit"}, "did you mean list?", "qm520"},
        UsageCase{"unknown_option", {"query", "--fast"}, "--fast is not an option of qm520 query", "qm520 query"},
        UsageCase{"misspelt_option", {"update", "--imag", "x.iic"}, "--imag is not an option of qm520 update; did you mean --image?",
                  "qm520 update"},
        UsageCase{"image_as_argument", {"update", "big.iic"}, "give the image with --image big.iic", "qm520 update"},
        UsageCase{"helper_as_argument", {"verify", "mine.hex"}, "give the helper firmware with --helper mine.hex",
                  "qm520 verify"},
        UsageCase{"argument_too_many", {"echo", "1", "2"}, "2 is one argument more than qm520 echo takes (BYTE)",
                  "qm520 echo"},
        UsageCase{"argument_to_list", {"list", "all"}, "qm520 list takes no arguments, and all was given", "qm520 list"},
        UsageCase{"option_without_value", {"-d"}, "--device needs a value after it: N", "qm520"},
        UsageCase{"quiet_and_verbose", {"-q", "-v", "list"}, "exclude each other", "qm520 list"},
        // Glued to a flag, a number would reach the command as an argument nobody wrote.
        UsageCase{"value_glued_to_verbose", {"eeprom", "write", "1", "2", "3", "4", "5", "6", "7", "-v0"},
                  "-v0: -v takes no value; give it on its own", ""},
        UsageCase{"value_glued_to_quiet", {"echo", "-q5"}, "-q5: -q takes no value", ""},
        UsageCase{"echo_negative", {"echo", "-1"}, "-1 not in range 0 to 255", "qm520 echo"},
        UsageCase{"echo_256", {"echo", "256"}, "256 not in range 0 to 255", "qm520 echo"},
        UsageCase{"echo_missing", {"echo"}, "BYTE is required", "qm520 echo"},
        UsageCase{"echo_text", {"echo", "ten"}, "ten is not a number", "qm520 echo"},
        UsageCase{"echo_octal_looking", {"echo", "010"}, "leading zeros", "qm520 echo"},
        // strtoll skips blanks before a number: they once hid a leading zero (" 010" was 8).
        UsageCase{"echo_blank_octal_looking", {"echo", " 010"}, " 010 is not a number", "qm520 echo"},
        UsageCase{"goto_tab_before", {"goto", "\t5"}, "is not a number", "qm520 goto"},
        UsageCase{"eeprom_write_blank_octal_looking", {"eeprom", "write", "1", "2", "3", "4", "5", "6", "7", " 017"},
                  " 017 is not a number", "qm520 eeprom write"},
        // The parser's list form is no way around the eight bytes or their checks.
        UsageCase{"eeprom_write_as_one_list", {"eeprom", "write", "[1,2,3,4,5,6,7,8]"},
                  "[1,2,3,4,5,6,7,8] is not a number", "qm520 eeprom write"},
        UsageCase{"eeprom_write_list_of_one", {"eeprom", "write", "[,4]", "1", "2", "3", "4", "5", "6", "7"},
                  "[,4] is not a number", "qm520 eeprom write"},
        UsageCase{"eeprom_write_empty_list", {"eeprom", "write", "[]", "1", "2", "3", "4", "5", "6", "7", "8"},
                  "[] is not a number", "qm520 eeprom write"},
        UsageCase{"device_blank_octal_looking", {"-d", " 010", "query"}, "--device:  010 is no instance", "qm520 query"},
        UsageCase{"timeout_tab_before", {"--usb-timeout", "\t0100", "query"}, "is not a number", "qm520 query"},
        UsageCase{"goto_40000", {"goto", "40000"}, "40000 not in range 0 to 255", "qm520 goto"},
        UsageCase{"step_sideways", {"step", "sideways"}, "sideways", "qm520 step"},
        UsageCase{"step_no_direction", {"step"}, "DIRECTION is required", "qm520 step"},
        UsageCase{"eeprom_no_action", {"eeprom"}, "eeprom needs read or write", "qm520 eeprom"},
        UsageCase{"eeprom_unknown_action", {"eeprom", "erase"}, "erase is not a command of qm520 eeprom, which takes read or write", "qm520 eeprom"},
        UsageCase{"eeprom_misspelt_action", {"eeprom", "raed"}, "did you mean read?", "qm520 eeprom"},
        UsageCase{"eeprom_write_7", {"eeprom", "write", "1", "2", "3", "4", "5", "6", "7"}, "qm520 eeprom write takes exactly 8 bytes, and 7 were given",
                  "qm520 eeprom write"},
        UsageCase{"eeprom_write_9", {"eeprom", "write", "1", "2", "3", "4", "5", "6", "7", "8", "9"}, "takes exactly 8 bytes, and 9 were given",
                  "qm520 eeprom write"},
        UsageCase{"eeprom_write_256", {"eeprom", "write", "1", "2", "3", "4", "5", "6", "7", "256"}, "256",
                  "qm520 eeprom write"},
        UsageCase{"device_negative", {"-d", "-1", "query"}, "--device: -1 is no instance: instances are 0 to 64",
                  "qm520 query"},
        UsageCase{"device_text", {"-d", "x", "query"}, "--device: x is no instance: instances are 0 to 64",
                  "qm520 query"},
        UsageCase{"device_65", {"-d", "65", "query"}, "instance 65 is out of range: instances are 0 to 64", ""},
        UsageCase{"update_device_65", {"-d", "65", "update"}, "instance 65 is out of range", ""},
        UsageCase{"timeout_zero", {"--usb-timeout", "0", "query"}, "--usb-timeout: 0 not in range 1 to 600000", "qm520 query"},
        UsageCase{"update_stray_argument", {"update", "now"}, "now", "qm520 update"},
        UsageCase{"update_all_with_device", {"-d", "1", "update", "--all"}, "--all and -d/--device exclude each other",
                  "qm520 update"},
        UsageCase{"update_each_with_device", {"update", "--each", "--device", "0"},
                  "--each and -d/--device exclude each other", "qm520 update"},
        UsageCase{"update_all_and_each", {"update", "--all", "--each"}, "--all and --each exclude each other", "qm520 update"},
        UsageCase{"verify_each", {"verify", "--each"}, "--each", "qm520 verify"},
        UsageCase{"wait_within_zero", {"wait", "--within", "0"}, "--within", "qm520 wait"},
        UsageCase{"wait_within_text", {"wait", "--within", "soon"}, "--within", "qm520 wait"}),
    [](const testing::TestParamInfo<UsageCase>& info) { return std::string(info.param.name); });

// A valid instance number with no controller behind it is told apart from bad usage: status 3, not
// 2. The update and verify commands must find this out before they send anything.
TEST_F(CliTest, NoSuchInstanceIsExitThree) {
  const auto before0 = Snapshot(0), before1 = Snapshot(1);
  // Each list must begin with -d and the instance, as the checks below take the instance from
  // args[1] and the command from args[2].
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"-d", "2", "query"}, {"-d", "64", "zero"}, {"-d", "2", "update"}, {"-d", "2", "verify"}}) {
    const CliRun run = RunCli(args);
    EXPECT_EQ(run.exit, 3) << args[2];
    // Compared as a whole, so an extra line from the library would fail it. For instance 2 it says
    // that two are attached, at 0 to 1.
    EXPECT_EQ(run.err, "qm520: no controller at instance " + args[1] +
                           ": 2 are attached, at instances 0 to 1 (qm520 list shows them)\n");
  }
  ExpectUntouched(0, before0);
  ExpectUntouched(1, before1);
}

// When the controller fails, the library's message comes first under its own caption and qm520
// closes with a line that names the command and the instance.
TEST_F(CliTest, ARefusedOrFailedCommandIsExitOneAfterTheLibrarysMessage) {
  struct Fault {
    qm520emu::Fault fault;
    qm520emu::FaultTarget target;
  };
  // The first two faults strike the reply, after the command went out; the stall strikes the
  // sending of the command.
  for (const Fault f : {Fault{qm520emu::Fault::Status0D, qm520emu::FaultTarget::BulkIn},
                        Fault{qm520emu::Fault::Status11, qm520emu::FaultTarget::BulkIn},
                        Fault{qm520emu::Fault::Stall, qm520emu::FaultTarget::BulkOut}}) {
    TestController().ArmFault(f.fault, f.target);
    const CliRun run = RunCli({"query", "--json"});
    EXPECT_EQ(run.exit, 1);
    // Even with --json a failure leaves stdout empty, so a script gets no half document.
    EXPECT_EQ(run.out, "");
    const auto lines = Lines(run.err);
    // A bare error code (the stall) is followed by what it means; the firmware's words are not.
    const bool code = f.fault == qm520emu::Fault::Stall;
    // Two lines are the library's message and qm520's closing line; the stall adds the explanation
    // between them, which makes three. The count is asserted because the lines are then read by
    // index.
    ASSERT_EQ(lines.size(), code ? 3u : 2u) << run.err;
    EXPECT_EQ(lines[0].rfind("qmUSB: ", 0), 0u) << lines[0];
    if (code) {
      EXPECT_EQ(lines[1].rfind("qm520: error code 31 means the controller stalled the request", 0), 0u) << lines[1];
    }
    EXPECT_EQ(lines.back(), "qm520: query: the controller at instance 0 failed or refused the command");
  }
}

// Holds the help of all commands to one pattern: a usage line, the general options and an example
// that starts with the command itself. It then checks the top-level help, which alone carries the
// exit statuses and the list of commands.
TEST_F(CliTest, HelpOnEveryCommand) {
  const std::vector<std::vector<std::string>> commands{
      {"list"}, {"query"}, {"echo"}, {"goto"}, {"step"}, {"zero"}, {"reset"},
      {"eeprom"}, {"eeprom", "read"}, {"eeprom", "write"}, {"update"}, {"verify"}, {"wait"}, {"image", "info"}};
  // Taken by value, as --help is appended to the copy while the list stays constant.
  for (auto args : commands) {
    std::string command = "qm520";
    // Nested commands become one text, such as "qm520 eeprom read", which is looked for in the
    // usage line and again among the examples.
    for (const auto& word : args) command += " " + word;
    args.push_back("--help");
    const CliRun run = RunCli(args);
    EXPECT_EQ(run.exit, 0) << command;
    EXPECT_NE(run.out.find("Usage: " + command + " "), std::string::npos) << command << ":\n" << run.out;
    // The options every command takes, examples of this command, and the exit statuses only once,
    // in the top-level help.
    for (const char* text : {"-d,--device N", "--json", "--usb-timeout MS", "-q,--quiet", "-v,--verbose", "Examples:\n  " })
      EXPECT_NE(run.out.find(text), std::string::npos) << command << " lacks " << text << ":\n" << run.out;
    // An example is indented by two blanks at the start of a line, which keeps the usage line from
    // counting as one.
    const auto example = run.out.find("\n  " + command);
    ASSERT_NE(example, std::string::npos) << command << " has no example of itself";
    // The 3 skips the line end and the two blanks. For "qm520 echo", ten characters long, this is
    // the character 13 places after the match. It must be a blank or a line end, or the text found
    // would be the beginning of a longer word.
    const char after = run.out[example + 3 + command.size()];
    EXPECT_TRUE(after == ' ' || after == '\n') << command << " has no example of itself";
    EXPECT_EQ(run.out.find("Exit status:"), std::string::npos) << command;
    // No parser type names where a placeholder belongs.
    for (const char* text : {"INT", "UINT", "TEXT", "REQUIRED", "NONNEGATIVE", " in ["})
      EXPECT_EQ(run.out.find(text), std::string::npos) << command << " shows " << text << ":\n" << run.out;
  }
  const CliRun top = RunCli({"--help"});
  EXPECT_EQ(top.exit, 0);
  for (const char* text : {"Exit status:", "0  success", "1  the controller failed", "2  bad usage",
                           "3  no controller", "4  a missing, unreadable or faulty input file", "5  update, verify",
                           "6  no access", "echo and goto take 0 to 255", "-d,--device N", "--json",
                           "--usb-timeout MS", "-V,--version", "-q,--quiet", "-v,--verbose", "Examples:"})
    EXPECT_NE(top.out.find(text), std::string::npos) << text;
  // The command list stays a list: at most two lines a command; the details are in its own help.
  const auto list = top.out.find("Subcommands:\n");
  ASSERT_NE(list, std::string::npos);
  // 13 is the length of "Subcommands:\n", so the reading starts at the first command's row.
  std::istringstream rows(top.out.substr(list + 13));
  std::string row, name;
  // Counts the continuation lines of the command in name; a new command's row sets it back to 0.
  int continued = 0;
  // The blank line after the list ends it, so the sections that follow are not counted.
  while (std::getline(rows, row) && !row.empty()) {
    // Four blanks at the start mark a continuation; a row with less indentation begins a command.
    if (row.rfind("    ", 0) == 0) {
      // The first continuation raises the count to 1 and passes; a second makes it 2 and fails.
      EXPECT_LE(++continued, 1) << name << " takes more than two lines:\n" << top.out;
    } else {
      name = row;
      continued = 0;
    }
  }
  EXPECT_NE(RunCli({"update", "--help"}).out.find("Default files: Vend_Ax.hex"), std::string::npos);
  EXPECT_NE(RunCli({"echo", "--help"}).out.find("0 to 255"), std::string::npos);
  EXPECT_NE(RunCli({"update", "--help"}).out.find("--image FILE"), std::string::npos);
  // None of the help runs above may have sent a command to the controller.
  EXPECT_TRUE(TestController().BulkOut().empty());
}

// Both spellings print one exact line on stdout. The version is joined in by the compiler, so
// QM520_VERSION must be a string literal.
TEST_F(CliTest, VersionNamesTheProgram) {
  for (const char* flag : {"--version", "-V"}) {
    const CliRun run = RunCli({flag});
    EXPECT_EQ(run.exit, 0) << flag;
    EXPECT_EQ(run.out, "qm520 " QM520_VERSION "\n") << flag;
  }
}

// --timeout once meant the milliseconds of each transfer before a command and the seconds to
// wait after wait. Each meaning has its own name now; the old spelling is still read as it was,
// where it was, with one line that says what it is now.
TEST_F(CliTest, TheOldTimeoutSpellingIsReadAsBeforeAndSaysWhatItIsNow) {
  // Each command line needs at least two words, since the failure message prints args[0] and
  // args[1].
  struct Case {
    std::vector<std::string> args;
    std::string note;
    int exit;
  };
  const std::string usbNote =
      "qm520: --timeout MS is now --usb-timeout MS (the milliseconds each USB transfer may take); read as "
      "--usb-timeout";
  const std::string waitNote = "qm520: wait --timeout S is now wait --within S (the seconds to wait); read as --within";
  // Covers the value given as a separate word and glued on with =, and the option before and after
  // the command. In the last two cases 0 is out of range for either meaning, so the status is 2,
  // yet the note must still appear.
  for (const Case& c : {Case{{"--timeout", "500", "query"}, usbNote, 0}, Case{{"query", "--timeout=500"}, usbNote, 0},
                        // Out of range as milliseconds: the note, then the new name's refusal.
                        Case{{"--timeout", "0", "zero"}, usbNote, 2},
                        Case{{"wait", "--timeout", "0"}, waitNote, 2}}) {
    const CliRun run = RunCli(c.args);
    EXPECT_EQ(run.exit, c.exit) << c.args[0] << " " << c.args[1] << ": " << run.err;
    const auto lines = Lines(run.err);
    // Stops the test when nothing was printed, since the first line is read next.
    ASSERT_FALSE(lines.empty()) << c.args[0];
    EXPECT_EQ(lines[0], c.note);
    // The note must come first and just once, even when a refusal follows it.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), c.note), 1);
  }
  // A value of another option that happens to be "wait" is no command.
  const CliRun run = RunCli({"--image", "wait", "--timeout", "0", "query"});
  // at() throws on an empty result, so missing output is reported as a failed test.
  EXPECT_EQ(Lines(run.err).at(0), usbNote) << run.err;
}

// -q drops the progress lines and the notes, -v adds what the command works on; errors and
// results stay either way.
TEST_F(CliTest, QuietAndVerboseSayLessAndMore) {
  // Before the updates, which leave the chip running the helper firmware.
  const CliRun quietQuery = RunCli({"query", "-q"});
  EXPECT_EQ(quietQuery.exit, 0) << quietQuery.err;
  EXPECT_NE(quietQuery.out.find("Firmware Version"), std::string::npos) << quietQuery.out;
  // Sets the measure for the quiet run: the progress text does appear without -q, so its absence
  // below is owed to the option.
  const CliRun normal = RunCli({"update"});
  ASSERT_EQ(normal.exit, 0) << normal.err;
  EXPECT_NE(normal.err.find("Device Verified..."), std::string::npos) << normal.err;

  // The same update again, on the chip as the first one left it. It must succeed with status 0 and
  // drop both the progress and the note about the helper firmware.
  const CliRun quiet = RunCli({"-q", "update"});
  EXPECT_EQ(quiet.exit, 0) << quiet.err;
  EXPECT_EQ(quiet.err.find("Device Verified..."), std::string::npos) << quiet.err;
  EXPECT_EQ(quiet.err.find("Vend_Ax loaded"), std::string::npos) << quiet.err;

  // The verbose run keeps the normal progress lines and adds to them the controller's bus, its
  // device node and the helper firmware in use.
  const CliRun verbose = RunCli({"update", "--verbose"});
  EXPECT_EQ(verbose.exit, 0) << verbose.err;
  EXPECT_NE(verbose.err.find("Device Verified..."), std::string::npos) << verbose.err;
  EXPECT_NE(verbose.err.find("qm520: instance 0: bus "), std::string::npos) << verbose.err;
  EXPECT_NE(verbose.err.find(", device node /dev/bus/usb/"), std::string::npos) << verbose.err;
  EXPECT_NE(verbose.err.find("qm520: helper firmware "), std::string::npos) << verbose.err;

  // A failure is still told.
  const CliRun quietMissing = RunCli({"-q", "-d", "5", "query"});
  EXPECT_EQ(quietMissing.exit, 3);
  EXPECT_NE(quietMissing.err.find("qm520: no controller at instance 5"), std::string::npos) << quietMissing.err;
}

}  // namespace
