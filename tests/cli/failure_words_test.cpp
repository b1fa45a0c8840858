// What qm520 adds to a failure: the meaning of each error code and what to do, a list row's
// reason for a controller without firmware, and why no controller answers at an instance.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "cli/commands/controller_checks.h"
#include "cli/console/error_code_advice.h"

namespace {

// Checks the wording qm520 adds to a failure, in three groups: advice for a message box's error
// code, the reason a list row gives for an unread version, and the text for an instance where no
// controller answers. The first and last are tables of cases run through one parameterized test
// each, so a new text needs only a new row. Advice is matched by its beginning and one telling
// phrase, which leaves the rest free to change, while the controller texts must match in full.
struct AdviceCase {
  const char* box;
  std::optional<std::string> start;  // the advice's beginning; nothing: no advice
  const char* action;                // part of what to do
};

class ErrorCodeAdviceTest : public testing::TestWithParam<AdviceCase> {};

TEST_P(ErrorCodeAdviceTest, SaysWhatTheCodeMeansAndWhatToDo) {
  const auto advice = qm520cli::ErrorCodeAdvice(GetParam().box);
  // Compares presence only, and must be an ASSERT: past it, advice and start are both set or both
  // empty, so the dereferences below are valid after the early return.
  ASSERT_EQ(advice.has_value(), GetParam().start.has_value()) << GetParam().box;
  if (!advice) return;
  // rfind with position 0 can match only at the start, so a result of 0 means the advice begins
  // with the expected words.
  EXPECT_EQ(advice->rfind(*GetParam().start, 0), 0u) << *advice;
  EXPECT_NE(advice->find(GetParam().action), std::string::npos) << *advice;
}

// The box text must be "Error code = " followed by a known number and nothing else. "121x" and
// "170: another program..." therefore get no advice although both start with a number that has
// some.
INSTANTIATE_TEST_SUITE_P(
    Codes, ErrorCodeAdviceTest,
    testing::Values(AdviceCase{"Error code = 2", "error code 2 means the controller, or the pipe", "plug it in again"},
                    AdviceCase{"Error code = 5", "error code 5 means access denied", "udev rule"},
                    AdviceCase{"Error code = 6", "error code 6 means the link was not open", "report it"},
                    AdviceCase{"Error code = 24", "error code 24 means the reply was shorter", "check the cable"},
                    AdviceCase{"Error code = 31", "error code 31 means the controller stalled the request",
                               "power it off and on"},
                    AdviceCase{"Error code = 87", "error code 87 means a request the driver cannot send", "report it"},
                    AdviceCase{"Error code = 121", "error code 121 means no answer within the transfer timeout",
                               "qm520 update re-flashes it"},
                    AdviceCase{"Error code = 170", "error code 170 means another program kept the controller",
                               "wait for that program"},
                    AdviceCase{"Error code = 234", "error code 234 means the reply was longer", "update it"},
                    AdviceCase{"Error code = 1167", "error code 1167 means the controller was unplugged",
                               "plug it in again"},
                    // Codes the system does not give, and other texts, get nothing.
                    AdviceCase{"Error code = 999", std::nullopt, ""},
                    AdviceCase{"Error code = ", std::nullopt, ""},
                    AdviceCase{"Error code = 121x", std::nullopt, ""},
                    AdviceCase{"Error code = 170: another program is using the controller.", std::nullopt, ""},
                    AdviceCase{"Failed to open the USB driver.  Please check the USB connection status.",
                               std::nullopt, ""}));

TEST(UnreadVersionReason, NamesTheBareChipAndTheUpdateForCodesOfNoAnswer) {
  // Both codes get the longer reason, which must begin with the box text itself and carry the
  // instance into the suggested command: instance 1 gives "qm520 -d 1 update".
  for (const char* box : {"Error code = 121", "Error code = 31"}) {
    const std::string reason = qm520cli::UnreadVersionReason(box, 1);
    EXPECT_EQ(reason.rfind(std::string(box) + ": it answers as a bare chip or not at all", 0), 0u) << reason;
    EXPECT_NE(reason.find("qm520 -d 1 update"), std::string::npos) << reason;
  }
  // A busy controller or a failed board says nothing about missing firmware, so the box text has
  // to come back unchanged, with no update suggested.
  for (const char* box : {"Error code = 170", "Error!!! The board doesn't work correctly!"})
    EXPECT_EQ(qm520cli::UnreadVersionReason(box, 0), box);
}

// instance is the one the user asked for and attached is how many controllers the test makes up;
// their relation selects the text. With none attached the instance does not matter, with instance
// at or above attached the range of instances is named, and below it the controller is listed but
// did not open.
struct AbsentCase {
  const char* name;
  int instance;
  std::size_t attached;
  std::string text;
};

// GoogleTest finds this by argument type and prints the case's name in failures instead of the
// struct's raw bytes.
void PrintTo(const AbsentCase& c, std::ostream* os) { *os << c.name; }

class NoControllerTextTest : public testing::TestWithParam<AbsentCase> {};

TEST_P(NoControllerTextTest, SaysWhatIsAttached) {
  std::vector<usb::ControllerInfo> attached(GetParam().attached);
  // Gives each controller its own address, starting at 2 on bus 1. Instance 1 thus becomes address
  // 3, which is the /dev/bus/usb/001/003 expected by the listed_but_not_opening case.
  for (std::size_t i = 0; i < attached.size(); ++i) {
    attached[i].busNumber = 1;
    attached[i].deviceAddress = static_cast<std::uint8_t>(2 + i);
  }
  EXPECT_EQ(qm520cli::NoControllerText(GetParam().instance, attached), GetParam().text);
}

// Both singular and plural forms are covered: one controller gives "1 is attached, at instance 0",
// two give "2 are attached, at instances 0 to 1".
INSTANTIATE_TEST_SUITE_P(
    Cases, NoControllerTextTest,
    testing::Values(
        AbsentCase{"nothing_attached", 0, 0,
                   "no controller attached: check its USB cable and its power; a controller with ids other than "
                   "04b4:8613 needs QM520_USB_IDS and a matching line in the udev rule 60-qm520-usb.rules"},
        AbsentCase{"nothing_attached_instance_3", 3, 0,
                   "no controller attached: check its USB cable and its power; a controller with ids other than "
                   "04b4:8613 needs QM520_USB_IDS and a matching line in the udev rule 60-qm520-usb.rules"},
        AbsentCase{"one_attached", 1, 1, "no controller at instance 1: 1 is attached, at instance 0 (qm520 list shows them)"},
        AbsentCase{"two_attached", 5, 2,
                   "no controller at instance 5: 2 are attached, at instances 0 to 1 (qm520 list shows them)"},
        AbsentCase{"listed_but_not_opening", 1, 2,
                   "the controller at instance 1 (/dev/bus/usb/001/003) did not open: it went away or is starting "
                   "up; plug it in again and retry (qm520 list shows the attached ones)"}),
    [](const testing::TestParamInfo<AbsentCase>& info) { return std::string(info.param.name); });

}  // namespace
