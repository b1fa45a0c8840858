// One progress line per controller: in place on a terminal, a line per change elsewhere.
#include <gtest/gtest.h>

#include <sstream>

#include "cli/console/console_output.h"
#include "cli/console/progress_block.h"

namespace {

TEST(ProgressBlockTest, ALogGetsALinePerChangeLedByItsController) {
  std::ostringstream err;
  qm520cli::ProgressBlock block(err, false, {"0 bus 001 port 1", "1 bus 001 port 2"});
  EXPECT_EQ(err.str(), "");
  block.Set(1, "Done writing... 100% 25/25 bytes");
  block.Set(0, "Vend_Ax loaded... 100% 4/4 records");
  block.Set(2, "no such row");
  EXPECT_EQ(err.str(),
            "1 bus 001 port 2: Done writing... 100% 25/25 bytes\n"
            "0 bus 001 port 1: Vend_Ax loaded... 100% 4/4 records\n");
}

TEST(ProgressBlockTest, ATerminalRedrawsEachRowInPlaceAndKeepsTheCursorBelow) {
  std::ostringstream err;
  qm520cli::ProgressBlock block(err, true, {"0 a", "1 b", "2 c"});
  EXPECT_EQ(err.str(), "0 a: \n1 b: \n2 c: \n");
  err.str("");
  block.Set(0, "first");
  // Three rows up to the first, erased and rewritten, three rows down again.
  EXPECT_EQ(err.str(), "\x1b[3A\r\x1b[K0 a: first\x1b[3B\r");
  err.str("");
  block.Set(2, "last");
  EXPECT_EQ(err.str(), "\x1b[1A\r\x1b[K2 c: last\x1b[1B\r");
}

TEST(ProgressBlockTest, ATerminalRowLongerThanALineIsCut) {
  std::ostringstream err;
  qm520cli::ProgressBlock block(err, true, {"0"});
  err.str("");
  block.Set(0, std::string(200, 'x'));
  const std::string text = err.str();
  const auto start = text.find("0: ");
  const auto end = text.find("\x1b[1B");
  ASSERT_NE(start, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  const std::string row = text.substr(start, end - start);
  EXPECT_EQ(row.size(), 110u);
  EXPECT_EQ(row.substr(row.size() - 3), "...");
}

}  // namespace

namespace {

// The qm520 that update --all runs per controller reports a terminal's progress as lines.
TEST(ProgressLinesTest, EachRedrawIsAWholeLineAndNothingIsLeftOpen) {
  std::ostringstream err;
  qm520cli::ConsoleOutput console(err, false, true);
  EXPECT_TRUE(console.Terminal());  // the passes draw as on a terminal
  console.Redraw("Writing to device... [....]   0% 0/32 bytes");
  console.Redraw("Writing to device... [##..]  50% 16/32 bytes");
  console.EndRedraw();
  console.Line("INFORMATION: Turn off device and unplug usb cable.");
  EXPECT_EQ(err.str(),
            "Writing to device... [....]   0% 0/32 bytes\n"
            "Writing to device... [##..]  50% 16/32 bytes\n"
            "INFORMATION: Turn off device and unplug usb cable.\n");
}

TEST(ProgressLinesTest, ALogWithoutThemGetsNoRedraws) {
  std::ostringstream err;
  qm520cli::ConsoleOutput console(err, false);
  EXPECT_FALSE(console.Terminal());
  console.Redraw("Writing to device...");
  console.Line("Done writing... 100% 32/32 bytes");
  EXPECT_EQ(err.str(), "Done writing... 100% 32/32 bytes\n");
}

}  // namespace
