// How --all and --each judge each controller's own qm520 process: its exit status and its
// --json report give the row's result and cause, and the worst status is the run's.
#include <gtest/gtest.h>

#include "cli/commands/controller_outcome.h"
#include "cli/commands/exit_codes.h"
#include "cli/update/update_all.h"

namespace {

using qm520cli::ChildRun;
using qm520cli::ControllerOutcome;

// Fills in just the place of a controller on the bus. The ports run from the root outwards: {1, 4}
// is shown as 1.4.
usb::ControllerInfo Place(std::uint8_t bus, std::vector<std::uint8_t> ports, std::uint8_t address) {
  usb::ControllerInfo info;
  info.busNumber = bus;
  info.portPath = std::move(ports);
  info.deviceAddress = address;
  return info;
}

// Stands in for a finished child process; its stderr is handed over already split into lines,
// without line ends.
ChildRun Run(int exitStatus, std::string out, std::vector<std::string> errLines) {
  ChildRun run;
  run.exitStatus = exitStatus;
  run.out = std::move(out);
  run.errLines = std::move(errLines);
  return run;
}

struct OutcomeCase {
  const char* name;
  ChildRun run;
  const char* result;
  const char* cause;
  // Whether the last line on stdout parsed as a JSON object; false when it is absent or broken.
  bool hasReport;
};

void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << c.name; }

class OutcomeTest : public testing::TestWithParam<OutcomeCase> {};

// The instance and the place are fixed, as the cases vary only in what the child left behind. The
// exit status must come through unchanged, even one that stands for a signal.
TEST_P(OutcomeTest, ResultAndCauseComeFromTheStatusAndTheReport) {
  const auto outcome = qm520cli::OutcomeOf(3, Place(1, {2}, 5), GetParam().run);
  EXPECT_EQ(outcome.instance, 3u);
  EXPECT_EQ(outcome.exitStatus, GetParam().run.exitStatus);
  EXPECT_EQ(outcome.result, GetParam().result);
  EXPECT_EQ(outcome.cause, GetParam().cause);
  EXPECT_EQ(outcome.report.is_object(), GetParam().hasReport) << outcome.report.dump();
}

// The cause is looked for in steps: the report's own "cause", then the first stderr line that
// starts with "qm520: ", without that prefix, then a set phrase for the status. In
// mismatch_first_own_line the progress line is passed over, the second line is taken and the third
// is ignored. In broken_report the one stderr line lacks the prefix, so the phrase for status 1 is
// used. A status above 128 is a signal: 130 - 128 = 2, and 143 - 128 = 15.
INSTANTIATE_TEST_SUITE_P(
    Children, OutcomeTest,
    testing::Values(
        OutcomeCase{"verified", Run(0, "{\"verified\":true}\n", {"Done writing... 100% 25/25 bytes"}), "ok",
                    "verified", true},
        // A cause the report names is taken as it is, whatever the child wrote on stderr.
        OutcomeCase{"report_cause", Run(1, "{\"verified\":false,\"cause\":\"busy: another program holds it\"}\n",
                                        {"qm520: something else"}),
                    "failed", "busy: another program holds it", true},
        OutcomeCase{"mismatch_first_own_line",
                    Run(5, "{\"mismatch\":true}\n",
                        {"Verifing Device...   0% 0/25 bytes (stopped)", "qm520: Byte: 3 at line#: 0 are not the same",
                         "qm520: update: the EEPROM of instance 3 differs from x.iic"}),
                    "mismatch", "Byte: 3 at line#: 0 are not the same", true},
        OutcomeCase{"gone_no_report", Run(3, "", {"qm520: no controller at instance 3"}), "gone",
                    "no controller at instance 3", false},
        OutcomeCase{"bad_file", Run(4, "", {}), "bad file", "a faulty input file; nothing was sent", false},
        OutcomeCase{"no_access", Run(6, "", {}), "no access", "this user may not open the controller's device node",
                    false},
        OutcomeCase{"interrupted", Run(130, "", {}), "interrupted", "interrupted (ended by signal 2)", false},
        // The child's notice is for one controller's user: the row says it short.
        OutcomeCase{"interrupted_update",
                    Run(130, "", {"Done writing...  40%", "qm520: update interrupted: the EEPROM of instance 1 may be "
                                                          "half-written, and ... run qm520 -d 1 update again"}),
                    "interrupted", "interrupted: its EEPROM may be half-written", false},
        OutcomeCase{"interrupted_verify",
                    Run(143, "", {"qm520: verify interrupted: nothing was written; the controller ..."}), "interrupted",
                    "interrupted: nothing was written", false},
        // Only the last line on stdout is the report; a broken one is none.
        OutcomeCase{"report_is_last_line", Run(0, "noise\n{\"verified\":true}\n", {}), "ok", "verified", true},
        OutcomeCase{"broken_report", Run(1, "{\"verified\":", {"ERROR: Failed to open USB port!!!"}), "failed",
                    "the controller failed or refused the command", false}),
    [](const testing::TestParamInfo<OutcomeCase>& info) { return std::string(info.param.name); });

// Leaves all but the exit status at its default, since the worst status must follow from the
// statuses alone.
std::vector<ControllerOutcome> WithStatuses(const std::vector<int>& statuses) {
  std::vector<ControllerOutcome> outcomes;
  for (const int status : statuses) {
    ControllerOutcome outcome;
    outcome.exitStatus = status;
    outcomes.push_back(outcome);
  }
  return outcomes;
}

// Severity does not follow the numbers: no access (6) ranks below a bad file (4), and that below a
// failed command (1). The cases climb the ranking one step at a time from success to a mismatch,
// the worst. No outcomes at all count as success.
TEST(WorstExitTest, TheWorstStatusIsTheRuns) {
  using namespace qm520cli;
  const struct {
    std::vector<int> statuses;
    int worst;
  } cases[] = {
      {{}, kExitOk},
      {{kExitOk, kExitOk}, kExitOk},
      {{kExitOk, kExitNoController}, kExitNoController},
      {{kExitNoController, kExitNoAccess}, kExitNoAccess},
      {{kExitNoAccess, kExitBadFile, kExitOk}, kExitBadFile},
      {{kExitBadFile, kExitCommandFailed}, kExitCommandFailed},
      {{kExitCommandFailed, kExitMismatch, kExitOk}, kExitMismatch},
      {{kExitMismatch, 130}, kExitMismatch},
      // A child ended by a signal is a failed update of the run.
      {{kExitOk, 130}, kExitCommandFailed},
      {{kExitNoAccess, 143}, kExitCommandFailed},
  };
  for (const auto& c : cases) {
    // The status list is printed on failure because the loop's cases have no names.
    EXPECT_EQ(WorstExit(WithStatuses(c.statuses)), c.worst) << testing::PrintToString(c.statuses);
  }
}

// The cells here are at most eight characters wide (instance, bus/port, mismatch) with two blanks
// after them, so each column starts ten characters after the last. The cause comes last and needs
// no padding. The bus is filled with zeros to three digits, as in 003/1.4.
TEST(SummaryTableTest, OneAlignedRowPerController) {
  std::vector<ControllerOutcome> outcomes(2);
  outcomes[0].instance = 0;
  outcomes[0].info = Place(1, {1}, 2);
  outcomes[0].result = "ok";
  outcomes[0].cause = "verified";
  outcomes[1].instance = 11;
  outcomes[1].info = Place(3, {1, 4}, 9);
  outcomes[1].result = "mismatch";
  outcomes[1].cause = "Byte: 3 at line#: 0 are not the same";
  std::ostringstream out;
  qm520cli::PrintSummaryTable(out, outcomes);
  EXPECT_EQ(out.str(),
            "instance  bus/port  result    cause\n"
            "0         001/1     ok        verified\n"
            "11        003/1.4   mismatch  Byte: 3 at line#: 0 are not the same\n");
  // The device node is built from the bus and the device address, 3 and 9, while the port path
  // comes from the ports. The address does not appear in the table.
  const auto json = qm520cli::OutcomeJson(outcomes[1]);
  EXPECT_EQ(json["port_path"], "1.4");
  EXPECT_EQ(json["node"], "/dev/bus/usb/003/009");
  EXPECT_EQ(json["bus"], 3);
}

// The child gets its instance through -d, which qm520 refuses beside --all or --each, so those two
// must be dropped. Options with values keep their order, and a --json the caller wrote first moves
// to the end instead of appearing twice.
TEST(ChildArgumentsTest, TheCallersOwnWithTheInstanceAndJson) {
  EXPECT_EQ(qm520cli::ChildArguments({"update", "--all", "--image", "x.iic", "--timeout", "500"}, 4),
            (std::vector<std::string>{"-d", "4", "update", "--image", "x.iic", "--timeout", "500", "--json"}));
  // --json is the child's in any case, once; --each is the parent's.
  EXPECT_EQ(qm520cli::ChildArguments({"--json", "update", "--each", "--helper", "h.hex"}, 0),
            (std::vector<std::string>{"-d", "0", "update", "--helper", "h.hex", "--json"}));
}

}  // namespace
