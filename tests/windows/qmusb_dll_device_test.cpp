// qmDevice in the shipped DLL: which link its test open names, what it returns, and which
// link every later command addresses.
#include <gtest/gtest.h>

#include "tests/windows/qmusb_dll_fixture.h"

namespace qm520win {
namespace {

constexpr int kControllers = 11;  // instances 0 to 10 answer

struct DeviceCase {
  const char* name;
  int16_t instance;
  int16_t result;
  const char* testOpenPath;  // null: no test open at all
  const char* laterPath;     // the link the next command opens
};

void PrintTo(const DeviceCase& c, std::ostream* out) { *out << c.name; }

const DeviceCase kCases[] = {
    {"Three", 3, QMUSB_OK, "\\\\.\\2qm5s-3", "\\\\.\\2qm5s-3"},
    {"TenIsTheCharacterAfterNine", 10, QMUSB_OK, "\\\\.\\2qm5s-:", "\\\\.\\2qm5s-:"},
    {"SixtyFourIsAbsent", 64, QMUSB_NO_SUCH_CONTROLLER, "\\\\.\\2qm5s-p", "\\\\.\\2qm5s-p"},
    {"SixtyFiveIsRefused", 65, QMUSB_REFUSED, nullptr, "\\\\.\\2qm5s-0"},
};

class DeviceTest : public QmUsbDllTest, public ::testing::WithParamInterface<DeviceCase> {
 protected:
  DeviceTest() : QmUsbDllTest(kControllers) {}
};

TEST_P(DeviceTest, ChoosesTheLinkOfLaterCommands) {
  const DeviceCase& c = GetParam();

  EXPECT_EQ(qm().qmDevice(c.instance), c.result);

  auto calls = driver().Calls();
  if (c.testOpenPath == nullptr) {
    EXPECT_TRUE(calls.empty());
  } else {
    // A test open, closed at once when it succeeds; no request.
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].kind, DriverCall::Kind::Open);
    EXPECT_EQ(calls[0].path, c.testOpenPath);
    EXPECT_EQ(calls[0].succeeded, c.result == QMUSB_OK);
    EXPECT_EQ(calls.size(), c.result == QMUSB_OK ? 2u : 1u);
    EXPECT_TRUE(driver().Requests().empty());
  }
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(driver().OpenLinks(), 0);

  driver().ClearCalls();
  qm().qmReset();
  calls = driver().Calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0].path, c.laterPath);
}

INSTANTIATE_TEST_SUITE_P(Instances, DeviceTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

class ChosenControllerTest : public QmUsbDllTest {
 protected:
  ChosenControllerTest() : QmUsbDllTest(kControllers) {}
};

TEST_F(ChosenControllerTest, CommandsReachTheChosenControllerOnly) {
  ASSERT_EQ(qm().qmDevice(3), QMUSB_OK);

  ASSERT_EQ(qm().qmGoto(9), QMUSB_OK);

  EXPECT_EQ(controller(3).Position(), 9);
  EXPECT_EQ(controller(0).Position(), 0);
  EXPECT_TRUE(controller(0).BulkOut().empty());
}

}  // namespace
}  // namespace qm520win
