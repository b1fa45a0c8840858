// The summary of an update from its passes' outcome: the exit status and the line that names
// the cause, for every way a pass can end (causes the emulated chip cannot produce at will in
// the command's own tests, such as another program taking the controller between two passes,
// included).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/update/update_summary.h"

namespace {

using qm520cli::SummarizeUpdate;

// Builds one pass result for the table. Leaving out the place means none is known, which changes
// the wording: a Gone pass without one reads "no controller could be opened", one with 4096 reads
// "went away during the EEPROM write at byte 4096".
PassOutcome Ended(UpdatePass pass, PassEnd end, std::optional<std::uint32_t> at = std::nullopt,
                  std::uint32_t error = 0) {
  PassOutcome outcome;
  outcome.pass = pass;
  outcome.end = end;
  outcome.at = at;
  outcome.error = error;
  return outcome;
}

const PassOutcome kLoaded = Ended(UpdatePass::LoadHelper, PassEnd::Done);
const PassOutcome kWritten = Ended(UpdatePass::WriteEeprom, PassEnd::Done);
const PassOutcome kVerified = Ended(UpdatePass::VerifyEeprom, PassEnd::Done);

// One row of the table: the passes in the order they ran, and what the summary must make of them.
struct SummaryCase {
  // Also used as the test's name suffix, so it must be unique in the table and hold only letters,
  // digits and underscores.
  const char* name;
  const char* command;
  std::vector<PassOutcome> passes;
  int exit;
  const char* line;  // "" for none
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in its messages;
// without it a failure would show the raw bytes of the struct.
void PrintTo(const SummaryCase& c, std::ostream* os) { *os << c.name; }

class UpdateSummaryTest : public testing::TestWithParam<SummaryCase> {};

TEST_P(UpdateSummaryTest, ExitAndLineComeFromTheOutcome) {
  const SummaryCase& c = GetParam();
  // Instance 2 and new.iic are the same for every case, which is why the expected lines below
  // contain them.
  const auto summary = SummarizeUpdate(c.command, 2, "new.iic", UpdateOutcome{c.passes});
  EXPECT_EQ(summary.exit, c.exit);
  // A summary without a line compares as "", so the cases that expect none need no separate check.
  EXPECT_EQ(summary.line.value_or(""), c.line);
}


// The verify pass decides whether the EEPROM matches, and the earliest pass that did not end as
// Done supplies the cause. So write_failed_otherwise exits 0 because the read-back matched, yet
// still reports the refused write. A mismatch gives exit 5 only when the load and the write were
// both Done: in record_refused the read-back differs at byte 5, but the refused load is named and
// the exit is 1. A file problem gives 4. An empty list of passes counts as a failure, not as
// nothing to report. Places in the EEPROM are shown in decimal and hex, such as 37 (0x0025), and
// RAM addresses in hex alone.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, UpdateSummaryTest,
    testing::Values(
        SummaryCase{"verified", "update", {kLoaded, kWritten, kVerified}, 0, ""},
        SummaryCase{"verify_verified", "verify", {kLoaded, kVerified}, 0, ""},
        SummaryCase{"busy_between_passes",
                    "update",
                    {kLoaded, Ended(UpdatePass::WriteEeprom, PassEnd::Busy), Ended(UpdatePass::VerifyEeprom, PassEnd::Busy)},
                    1,
                    "update: the EEPROM of instance 2 was not verified: another program kept the controller busy "
                    "(error 170) at the EEPROM write, which sent nothing; close the other program and run qm520 "
                    "update again"},
        SummaryCase{"gone_before_the_load",
                    "verify",
                    {Ended(UpdatePass::LoadHelper, PassEnd::Gone), Ended(UpdatePass::VerifyEeprom, PassEnd::Gone)},
                    1,
                    "verify: the EEPROM of instance 2 was not verified: no controller could be opened for the helper "
                    "firmware load; plug it back in and run qm520 verify again"},
        SummaryCase{"gone_during_the_write",
                    "update",
                    {kLoaded, Ended(UpdatePass::WriteEeprom, PassEnd::Gone, 4096, 1167),
                     Ended(UpdatePass::VerifyEeprom, PassEnd::Gone)},
                    1,
                    "update: the EEPROM of instance 2 was not verified: the controller went away during the EEPROM "
                    "write at byte 4096 (0x1000); plug it back in and run qm520 update again"},
        SummaryCase{"record_refused",
                    "update",
                    {Ended(UpdatePass::LoadHelper, PassEnd::Refused, 0x0080, 31), kWritten,
                     Ended(UpdatePass::VerifyEeprom, PassEnd::Mismatch, 5)},
                    1,
                    "update: the EEPROM of instance 2 was not verified: the controller refused the helper firmware "
                    "load at RAM address 0x0080: the request stalled (error 31); run qm520 update again; if it "
                    "happens again, the chip or its cable is at fault"
                    ", or its EEPROM holds broken firmware: set the board's EEPROM-disconnect jumper, power it on, "
                    "run qm520 update again and remove the jumper"},
        SummaryCase{"write_refused",
                    "update",
                    {kLoaded, Ended(UpdatePass::WriteEeprom, PassEnd::Refused, 0, 31),
                     Ended(UpdatePass::VerifyEeprom, PassEnd::Mismatch, 0)},
                    1,
                    "update: the EEPROM of instance 2 was not verified: the controller refused the EEPROM write at "
                    "byte 0 (0x0000): the request stalled (error 31); run qm520 update again; if it happens again, "
                    "check the helper firmware (--helper): it must serve the EEPROM request 0xA2"},
        SummaryCase{"write_failed_otherwise",
                    "update",
                    {kLoaded, Ended(UpdatePass::WriteEeprom, PassEnd::Refused, 32, 87), kVerified},
                    0,
                    "update: the EEPROM of instance 2 matches new.iic, although the controller refused the EEPROM "
                    "write at byte 32 (0x0020): the request failed with error 87"},
        SummaryCase{"mismatch",
                    "update",
                    {kLoaded, kWritten, Ended(UpdatePass::VerifyEeprom, PassEnd::Mismatch, 37)},
                    5,
                    "update: the EEPROM of instance 2 differs from new.iic at byte 37 (0x0025)"},
        SummaryCase{"file_problem",
                    "update",
                    {kLoaded, Ended(UpdatePass::WriteEeprom, PassEnd::FileProblem),
                     Ended(UpdatePass::VerifyEeprom, PassEnd::FileProblem)},
                    4,
                    "update: the EEPROM of instance 2 was not verified: the EEPROM write could not use its file; its "
                    "message is above; run qm520 update again"},
        SummaryCase{"no_pass_ran", "update", {}, 1, "update: the EEPROM of instance 2 was not verified: no pass ran"}),
    [](const testing::TestParamInfo<SummaryCase>& info) { return std::string(info.param.name); });

// These names are fixed text, so a renamed enumerator must not change them. The string comparison
// looks at the characters, where a plain equality check would compare pointers.
TEST(UpdateSummaryNames, AreStable) {
  EXPECT_STREQ(qm520cli::PassEndName(PassEnd::FileProblem), "file_problem");
  EXPECT_STREQ(qm520cli::PassEndName(PassEnd::Gone), "gone");
  // The name of a pass is shorter than its enumerator: WriteEeprom is just "write".
  EXPECT_STREQ(qm520cli::PassName(UpdatePass::WriteEeprom), "write");
}

}  // namespace
