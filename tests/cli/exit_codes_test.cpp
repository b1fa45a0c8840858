// Exit codes, bad arguments that touch nothing, --help on every command and --version.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tests/cli/cli_test_env.h"

namespace {

// A command line that must be refused before any controller is spoken to.
struct UsageCase {
  const char* name;
  std::vector<std::string> args;
  std::string message;  // part of the one stderr line
  std::string help;     // the help the line points at, at its end ("": it names none)
};

void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class BadUsageTest : public CliTest, public testing::WithParamInterface<UsageCase> {};

// The snapshots are taken before the run and compared after it, for both controllers, since a
// wrongly parsed -d could have reached either. Standard output must stay empty, so a script that
// reads it never takes an error for a result.
TEST_P(BadUsageTest, IsOneLineExitTwoAndTouchesNothing) {
  const auto before0 = Snapshot(0), before1 = Snapshot(1);
  const CliRun run = RunCli(GetParam().args);
  EXPECT_EQ(run.exit, 2);
  EXPECT_EQ(run.out, "");
  const auto lines = Lines(run.err);
  ASSERT_EQ(lines.size(), 1u) << run.err;
  // rfind with position 0 tests for a prefix: it can match at the start and nowhere else.
  EXPECT_EQ(lines[0].rfind("qm520: ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find(GetParam().message), std::string::npos) << lines[0];
  if (!GetParam().help.empty()) {
    // For the help "qm520 echo" the line must end in " (qm520 echo --help)". The size is checked
    // first because substr would throw if the line were shorter than the pointer.
    const std::string pointer = " (" + GetParam().help + " --help)";
    ASSERT_GE(lines[0].size(), pointer.size()) << lines[0];
    EXPECT_EQ(lines[0].substr(lines[0].size() - pointer.size()), pointer) << lines[0];
  }
  // Short enough to read at a glance: no parser internals written out.
  EXPECT_LE(lines[0].size(), 160u) << lines[0];
  ExpectUntouched(0, before0);
  ExpectUntouched(1, before1);
}

// The message is a fragment, so the wording around it may change, but the help must name the
// deepest command that was recognised: "eeprom erase" points at qm520 eeprom, while a faulty byte
// after "eeprom write" points at qm520 eeprom write. Byte values are tested just outside their
// range, at -1 and 256, and the eight-byte write with 7 and 9 values. Instance 65 is one above the
// limit and has its own wording, without a help pointer.
INSTANTIATE_TEST_SUITE_P(
    Arguments, BadUsageTest,
    testing::Values(
        UsageCase{"no_command", {}, "a command is required", "qm520"},
        UsageCase{"unknown_command", {"jump"}, "jump", "qm520"},
        UsageCase{"unknown_option", {"query", "--fast"}, "--fast", "qm520 query"},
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
        UsageCase{"timeout_tab_before", {"--timeout", "\t0100", "query"}, "is not a number", "qm520 query"},
        UsageCase{"goto_40000", {"goto", "40000"}, "40000 not in range 0 to 255", "qm520 goto"},
        UsageCase{"step_sideways", {"step", "sideways"}, "sideways", "qm520 step"},
        UsageCase{"step_no_direction", {"step"}, "DIRECTION is required", "qm520 step"},
        UsageCase{"eeprom_no_action", {"eeprom"}, "eeprom needs read or write", "qm520 eeprom"},
        UsageCase{"eeprom_unknown_action", {"eeprom", "erase"}, "erase", "qm520 eeprom"},
        UsageCase{"eeprom_write_7", {"eeprom", "write", "1", "2", "3", "4", "5", "6", "7"}, "8 required",
                  "qm520 eeprom write"},
        UsageCase{"eeprom_write_9", {"eeprom", "write", "1", "2", "3", "4", "5", "6", "7", "8", "9"}, "8 required",
                  "qm520 eeprom write"},
        UsageCase{"eeprom_write_256", {"eeprom", "write", "1", "2", "3", "4", "5", "6", "7", "256"}, "256",
                  "qm520 eeprom write"},
        UsageCase{"device_negative", {"-d", "-1", "query"}, "--device: -1 is no instance: instances are 0 to 64",
                  "qm520 query"},
        UsageCase{"device_text", {"-d", "x", "query"}, "--device: x is no instance: instances are 0 to 64",
                  "qm520 query"},
        UsageCase{"device_65", {"-d", "65", "query"}, "instance 65 is out of range: instances are 0 to 64", ""},
        UsageCase{"update_device_65", {"-d", "65", "update"}, "instance 65 is out of range", ""},
        UsageCase{"timeout_zero", {"--timeout", "0", "query"}, "--timeout: 0 not in range 1 to 600000", "qm520 query"},
        UsageCase{"update_stray_argument", {"update", "now"}, "now", "qm520 update"},
        UsageCase{"update_all_with_device", {"-d", "1", "update", "--all"}, "--all and -d/--device exclude each other",
                  "qm520 update"},
        UsageCase{"update_each_with_device", {"update", "--each", "--device", "0"},
                  "--each and -d/--device exclude each other", "qm520 update"},
        UsageCase{"update_all_and_each", {"update", "--all", "--each"}, "excludes", "qm520 update"},
        UsageCase{"verify_each", {"verify", "--each"}, "--each", "qm520 verify"},
        UsageCase{"wait_timeout_zero", {"wait", "--timeout", "0"}, "--timeout", "qm520 wait"},
        UsageCase{"wait_timeout_text", {"wait", "--timeout", "soon"}, "--timeout", "qm520 wait"}),
    [](const testing::TestParamInfo<UsageCase>& info) { return std::string(info.param.name); });

// An instance within 0 to 64 that has no controller is exit 3, not the usage error 2 that 65 gets.
// With two controllers attached, 2 is the first free instance and 64 the highest one allowed, so
// both ends are covered. The message has to name the instance asked for, which is the second word
// of each argument list.
TEST_F(CliTest, NoSuchInstanceIsExitThree) {
  const auto before0 = Snapshot(0), before1 = Snapshot(1);
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"-d", "2", "query"}, {"-d", "64", "zero"}, {"-d", "2", "update"}, {"-d", "2", "verify"}}) {
    const CliRun run = RunCli(args);
    EXPECT_EQ(run.exit, 3) << args[2];
    EXPECT_EQ(run.err, "qm520: no controller at instance " + args[1] +
                           ": 2 are attached, at instances 0 to 1 (qm520 list shows them)\n");
  }
  ExpectUntouched(0, before0);
  ExpectUntouched(1, before1);
}

TEST_F(CliTest, ARefusedOrFailedCommandIsExitOneAfterTheLibrarysMessage) {
  // Inside this test the short name means the pair of fault and pipe, so the emulator's own type
  // is written out with its namespace.
  struct Fault {
    qm520emu::Fault fault;
    qm520emu::FaultTarget target;
  };
  // The first two faults spoil the reply, the third the sending of the command. Whichever half of
  // the exchange fails, the outcome for the caller is the same: exit 1 and a closing line from
  // qm520.
  for (const Fault f : {Fault{qm520emu::Fault::Status0D, qm520emu::FaultTarget::BulkIn},
                        Fault{qm520emu::Fault::Status11, qm520emu::FaultTarget::BulkIn},
                        Fault{qm520emu::Fault::Stall, qm520emu::FaultTarget::BulkOut}}) {
    TestController().ArmFault(f.fault, f.target);
    const CliRun run = RunCli({"query", "--json"});
    EXPECT_EQ(run.exit, 1);
    // Even with --json a failure leaves standard output empty; the caller has to go by the exit
    // status, not by a document.
    EXPECT_EQ(run.out, "");
    const auto lines = Lines(run.err);
    // A bare error code (the stall) is followed by what it means; the firmware's words are not.
    const bool code = f.fault == qm520emu::Fault::Stall;
    // The library's message comes first and qm520's verdict last. The stall adds one line between
    // them, which makes three instead of two.
    ASSERT_EQ(lines.size(), code ? 3u : 2u) << run.err;
    EXPECT_EQ(lines[0].rfind("qmUSB: ", 0), 0u) << lines[0];
    if (code) {
      EXPECT_EQ(lines[1].rfind("qm520: error code 31 means the controller stalled the request", 0), 0u) << lines[1];
    }
    EXPECT_EQ(lines.back(), "qm520: query: the controller at instance 0 failed or refused the command");
  }
}

TEST_F(CliTest, HelpOnEveryCommand) {
  const std::vector<std::vector<std::string>> commands{
      {"list"}, {"query"}, {"echo"}, {"goto"}, {"step"}, {"zero"}, {"reset"},
      {"eeprom"}, {"eeprom", "read"}, {"eeprom", "write"}, {"update"}, {"verify"}, {"wait"}, {"image", "info"}};
  // Each list is copied, because --help is appended to it after the command's name has been put
  // together from its words: {"eeprom", "read"} gives "qm520 eeprom read".
  for (auto args : commands) {
    std::string command = "qm520";
    for (const auto& word : args) command += " " + word;
    args.push_back("--help");
    const CliRun run = RunCli(args);
    EXPECT_EQ(run.exit, 0) << command;
    EXPECT_NE(run.out.find("Usage: " + command + " "), std::string::npos) << command << ":\n" << run.out;
    // The options every command takes, examples of this command, and the exit statuses only once,
    // in the top-level help.
    for (const char* text : {"-d,--device N", "--json", "--timeout MS", "Examples:\n  " })
      EXPECT_NE(run.out.find(text), std::string::npos) << command << " lacks " << text << ":\n" << run.out;
    // Examples stand on their own lines, indented by two blanks, so the search begins with the
    // line end before them and cannot hit the usage line.
    const auto example = run.out.find("\n  " + command);
    ASSERT_NE(example, std::string::npos) << command << " has no example of itself";
    // The 3 skips the line end and the two blanks, so this is the character right after the
    // command's name. It must be a blank or a line end, otherwise a longer word that merely starts
    // with the same letters would count as an example.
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
                           "--timeout MS", "--version", "Examples:"})
    EXPECT_NE(top.out.find(text), std::string::npos) << text;
  // The command list stays a list: at most two lines a command; the details are in its own help.
  const auto list = top.out.find("Subcommands:\n");
  ASSERT_NE(list, std::string::npos);
  // 13 is the length of "Subcommands:\n", so reading starts at the first row of the list. The loop
  // below ends at the first blank line, which keeps the sections after the list out of the count.
  std::istringstream rows(top.out.substr(list + 13));
  std::string row, name;
  int continued = 0;
  while (std::getline(rows, row) && !row.empty()) {
    // Four blanks at the start mark the continuation of the row above; a row indented less begins
    // a new command. The counter goes up before it is compared, so one continuation passes and a
    // second one fails, and the remembered row tells which command is too long.
    if (row.rfind("    ", 0) == 0) {
      EXPECT_LE(++continued, 1) << name << " takes more than two lines:\n" << top.out;
    } else {
      name = row;
      continued = 0;
    }
  }
  EXPECT_NE(RunCli({"update", "--help"}).out.find("Default files: Vend_Ax.hex"), std::string::npos);
  EXPECT_NE(RunCli({"echo", "--help"}).out.find("0 to 255"), std::string::npos);
  EXPECT_NE(RunCli({"update", "--help"}).out.find("--image FILE"), std::string::npos);
  // None of the help calls above may have sent a command to controller 0.
  EXPECT_TRUE(TestController().BulkOut().empty());
}

TEST_F(CliTest, VersionNamesTheProgram) {
  const CliRun run = RunCli({"--version"});
  EXPECT_EQ(run.exit, 0);
  // The version macro has to be a string literal, since the compiler joins it with the literals on
  // either side. The comparison is exact, so nothing but this one line may be printed.
  EXPECT_EQ(run.out, "qm520 " QM520_VERSION "\n");
}

}  // namespace
