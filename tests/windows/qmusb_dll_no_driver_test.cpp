// The shipped DLL on a system without the chip maker's driver: Windows' own CreateFileA finds
// no device link, every command tells the user so once and fails, and qmDevice only reports.
#include <functional>

#include <gtest/gtest.h>

#include "tests/windows/qmusb_dll_fixture.h"

namespace qm520win {
namespace {

// One row per command. The call wrapper gives commands with different signatures one shape: each
// gets the same eight-value block, and those without a pointer argument ignore it.
struct NoDriverCase {
  const char* name;
  std::function<int16_t(const QmUsbExports&, int16_t*)> call;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of the raw
// bytes of the struct.
void PrintTo(const NoDriverCase& c, std::ostream* out) { *out << c.name; }

// qmDevice has no row because it must show no box; it has its own test below. qmWrEeprom takes the
// block as its input.
const NoDriverCase kCommands[] = {
    {"qmEcho", [](const QmUsbExports& qm, int16_t* out) { return qm.qmEcho(5, out); }},
    {"qmQuery", [](const QmUsbExports& qm, int16_t* out) { return qm.qmQuery(out); }},
    {"qmReset", [](const QmUsbExports& qm, int16_t*) { return qm.qmReset(); }},
    {"qmZero", [](const QmUsbExports& qm, int16_t*) { return qm.qmZero(); }},
    {"qmStepDn", [](const QmUsbExports& qm, int16_t*) { return qm.qmStepDn(); }},
    {"qmStepUp", [](const QmUsbExports& qm, int16_t*) { return qm.qmStepUp(); }},
    {"qmGoto", [](const QmUsbExports& qm, int16_t*) { return qm.qmGoto(7); }},
    {"qmWrEeprom", [](const QmUsbExports& qm, int16_t* out) { return qm.qmWrEeprom(out); }},
    {"qmRdEeprom", [](const QmUsbExports& qm, int16_t* out) { return qm.qmRdEeprom(out); }},
};

// No double: the DLL's imports stay Windows' own.
class NoDriverFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(module_.Complete()) << module_.Path();
    // Without the hook nothing would press a box's button, and the command would wait in it.
    ASSERT_TRUE(boxes_.Installed());
  }
  QmUsbModule module_;
  BoxWatcher boxes_;
};

class NoDriverTest : public NoDriverFixture, public ::testing::WithParamInterface<NoDriverCase> {};

TEST(NoDriver, TheSystemHasNoDeviceLink) {
  // Checks the premise of the other tests: with a link present, their commands could succeed.
  const HANDLE link = CreateFileA(DriverDouble::DevicePath(0).c_str(), GENERIC_WRITE, FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(link, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_P(NoDriverTest, CommandSaysSoOnceAndFails) {
  // Eight distinct values, so a write to any element shows: storage[2] must still be 3 after the
  // failed command.
  int16_t storage[8] = {1, 2, 3, 4, 5, 6, 7, 8};

  EXPECT_EQ(GetParam().call(module_.Exports(), storage), QMUSB_FAILED);

  ExpectOneLibraryBox(boxes_.Boxes(), kOpenFailedText);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(storage[i], i + 1);
}

INSTANTIATE_TEST_SUITE_P(EachCommand, NoDriverTest, ::testing::ValuesIn(kCommands),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(NoDriverFixture, DeviceFindsNoControllerAndSaysNothing) {
  // The result alone carries the answer here, where the commands above also show a box.
  EXPECT_EQ(module_.Exports().qmDevice(0), QMUSB_NO_SUCH_CONTROLLER);
  EXPECT_TRUE(boxes_.Boxes().empty());
}

}  // namespace
}  // namespace qm520win
