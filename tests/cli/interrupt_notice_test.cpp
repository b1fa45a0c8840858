// Ctrl-C or SIGTERM during an update: the notice on stderr, then the end by that signal.
#include <gtest/gtest.h>

#include <csignal>

#include "cli/system/interrupt_notice.h"

namespace {

class InterruptNoticeDeathTest : public testing::TestWithParam<int> {};

TEST_P(InterruptNoticeDeathTest, WritesTheNoticeThenEndsByTheSignal) {
  const int signal = GetParam();
  EXPECT_EXIT(
      {
        const qm520cli::InterruptNotice notice(qm520cli::InterruptedPassesText(true, 1, false));
        std::raise(signal);
      },
      testing::KilledBySignal(signal),
      "^qm520: update interrupted: the EEPROM of instance 1 may be half-written.*run qm520 -d 1 update again");
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptNoticeDeathTest, testing::Values(SIGINT, SIGTERM));

TEST(InterruptNoticeDeathTest, IsGoneWithItsObject) {
  EXPECT_EXIT(
      {
        { const qm520cli::InterruptNotice notice("qm520: notice\n"); }
        std::raise(SIGINT);
      },
      testing::KilledBySignal(SIGINT), "^$");
}

TEST(InterruptedPassesText, SaysWhatEachSequenceLeaves) {
  const std::string update = qm520cli::InterruptedPassesText(true, 0, false);
  EXPECT_NE(update.find("bare FX2 chip (04b4:8613)"), std::string::npos) << update;
  // The advice names the command that updates that controller.
  EXPECT_NE(update.find("run qm520 update again"), std::string::npos) << update;
  EXPECT_NE(qm520cli::InterruptedPassesText(true, 3, false).find("run qm520 -d 3 update again"), std::string::npos);
  const std::string verify = qm520cli::InterruptedPassesText(false, 2, false);
  EXPECT_EQ(verify, "qm520: verify interrupted: nothing was written; the controller at instance 2 may run the "
                    "helper firmware now: switch it off and on again.\n");
  // On a terminal the progress line may be open: the notice starts a line of its own.
  EXPECT_EQ(qm520cli::InterruptedPassesText(false, 2, true), "\n" + verify);
}

}  // namespace
