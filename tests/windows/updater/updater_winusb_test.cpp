// The updater on a system without the chip maker's driver, the controller bound to WinUSB: a
// full update leaves the EEPROM equal to the image, a byte read back wrong is named, and a
// controller unplugged at any point of the update ends it with the passes' error boxes and the
// closing notice, every WinUSB handle closed.
#include <algorithm>
#include <functional>
#include <memory>

#include "tests/windows/support/winusb_double.h"
#include "tests/windows/updater/updater_window_fixture.h"

namespace qm520win {
namespace {

constexpr UCHAR kVendorOut = 0x40;
constexpr UCHAR kFirmwareLoad = 0xA0;
constexpr UCHAR kEepromRequest = 0xA2;

class WithWinUsbController : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(QmUsbModule(), nullptr) << "qmUSB.dll is loaded with the program";
    ASSERT_EQ(winusb_.Attach(QmUsbModule()), WinUsbDouble::ImportCount());
    ASSERT_EQ(winusb_.Attach(GetModuleHandleA(nullptr)), WinUsbDouble::ImportCount())
        << "the passes find, open and talk to the controller through WinUSB";
    winusb_.Model().SetInfoBlock({0x00, 0x20, 0x30, 0x40, 0x50, 0x60, 1, 2});
  }

  // Presses Update on the main dialog, answers every box with OK until the closing notice, then
  // closes the dialog. before runs just before the press.
  void RunUpdate(WindowDriver& driver, std::function<void()> before = {}) {
    driver.Then([before](const FrontWindow& main) {
      if (before) before();
      PressButton(main.hwnd, IDC_UPDATE);
    });
    AnswerUntilNotice(driver);
    RunProgram(driver, 60000);
  }

  static void AnswerUntilNotice(WindowDriver& driver) {
    driver.Then([&driver](const FrontWindow& window) {
      if (window.kind == FrontWindow::Kind::Dialog) {
        // The dialog between two boxes of the update: wait for the next one.
        AnswerUntilNotice(driver);
        return;
      }
      const bool notice = window.caption == "INFORMATION";
      PressButton(window.hwnd, IDOK);
      if (!notice) {
        AnswerUntilNotice(driver);
        return;
      }
      driver.Then([](const FrontWindow& main) { PressButton(main.hwnd, IDCANCEL); });
    });
  }

  static std::vector<FrontWindow> BoxesOf(const WindowDriver& driver) {
    std::vector<FrontWindow> boxes;
    for (const FrontWindow& window : driver.Seen()) {
      if (window.kind == FrontWindow::Kind::Box) boxes.push_back(window);
    }
    return boxes;
  }

  WinUsbDouble winusb_;
};

TEST_F(WithWinUsbController, UpdateLeavesTheEepromEqualToTheImage) {
  const std::vector<std::uint8_t> image = ShippedImage();
  ASSERT_FALSE(image.empty());
  winusb_.Model().SetEeprom(std::vector<std::uint8_t>(image.size(), 0xFF));
  std::string status;
  WindowDriver driver;
  driver.Then([&](const FrontWindow& main) {
    winusb_.ClearCalls();
    PressButton(main.hwnd, IDC_UPDATE);
  });
  driver.Then([&](const FrontWindow& notice) {
    status = ItemText(notice.owner, IDC_STATUS);
    PressButton(notice.hwnd, IDOK);
  });
  driver.Then([](const FrontWindow& main) { PressButton(main.hwnd, IDCANCEL); });
  RunProgram(driver, 60000);
  const auto boxes = BoxesOf(driver);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, kNotice);
  EXPECT_EQ(status, "Device Verified...");
  const std::vector<std::uint8_t> eeprom = winusb_.Model().Eeprom();
  ASSERT_GE(eeprom.size(), image.size());
  EXPECT_TRUE(std::equal(image.begin(), image.end(), eeprom.begin()));
  EXPECT_EQ(winusb_.OpenHandles(), 0);

  // The records became the same control transfers as on Linux: the CPU held, the helper loaded
  // into RAM and the CPU let run; the image written and read back in chunks of 16 at index 0xBEEF.
  const auto transfers = winusb_.Transfers();
  ASSERT_FALSE(transfers.empty());
  const WINUSB_SETUP_PACKET& hold = transfers.front().setup;
  EXPECT_EQ(hold.RequestType, kVendorOut);
  EXPECT_EQ(hold.Request, kFirmwareLoad);
  EXPECT_EQ(hold.Value, 0xE600);
  EXPECT_EQ(transfers.front().dataSent, std::vector<BYTE>{1});
  std::size_t written = 0, read = 0;
  for (const WinUsbCall& call : transfers) {
    ASSERT_EQ(call.kind, WinUsbCall::Kind::Control);
    EXPECT_TRUE(call.succeeded);
    if (call.setup.Request != kEepromRequest) continue;
    EXPECT_EQ(call.setup.Index, 0xBEEF);
    EXPECT_LE(call.setup.Length, 16);
    if (call.setup.RequestType == kVendorOut) written += call.dataSent.size();
    if (call.setup.RequestType == (0x80 | kVendorOut)) read += call.dataReturned.size();
  }
  EXPECT_EQ(written, image.size());
  EXPECT_EQ(read, image.size());
}

TEST_F(WithWinUsbController, ByteReadBackWrongIsNamed) {
  const int length = static_cast<int>(ShippedImage().size());
  ASSERT_GT(length, 0);
  const int offset = std::min(20, length - 1);
  winusb_.Model().CorruptEepromReadAt(static_cast<std::uint16_t>(offset));
  WindowDriver driver;
  RunUpdate(driver);
  const auto boxes = BoxesOf(driver);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "Byte: " + std::to_string(offset % 16) + " at line#: " + std::to_string(offset / 16) +
                               " are not the same");
  EXPECT_EQ(boxes[1].text, kNotice);
  EXPECT_EQ(winusb_.OpenHandles(), 0);
}

// Where the controller goes. The shipped files make DialogLoadTransfers() transfers before the
// EEPROM passes (the CPU held, one per helper record, the CPU let run), then one per 16-byte
// chunk written and one per chunk read back. The RAM load says so in a box; the EEPROM passes stop silently where their
// request failed, as on Linux.
struct UnplugPoint {
  const char* name;
  int transfers;       // before the controller goes
  bool afterTheWrite;  // transfers counts on from the last chunk written
  bool errorBox;
  bool imageWritten;
  bool afterTheLoad = false;  // transfers counts on from the end of the RAM load
};

void PrintTo(const UnplugPoint& point, std::ostream* out) { *out << point.name; }

class UnpluggedDuringUpdate : public WithWinUsbController, public ::testing::WithParamInterface<UnplugPoint> {};

TEST_P(UnpluggedDuringUpdate, EndsWithTheNoticeAndEveryHandleClosed) {
  const UnplugPoint& point = GetParam();
  const std::vector<std::uint8_t> image = ShippedImage();
  const int chunks = static_cast<int>((image.size() + 15) / 16);
  const int load = DialogLoadTransfers();
  const int transfers = point.transfers + (point.afterTheWrite ? load + chunks : point.afterTheLoad ? load : 0);
  winusb_.Model().SetEeprom(std::vector<std::uint8_t>(image.size(), 0xFF));
  std::size_t controlsBefore = 0;
  WindowDriver driver;
  RunUpdate(driver, [&] {
    controlsBefore = winusb_.Model().Controls().size();
    winusb_.Model().UnplugAfter(static_cast<std::size_t>(transfers));
  });
  const auto boxes = BoxesOf(driver);
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back().text, kNotice);
  EXPECT_EQ(boxes.size() > 1, point.errorBox);
  for (std::size_t i = 0; i + 1 < boxes.size(); ++i) EXPECT_EQ(boxes[i].caption, "ERROR") << boxes[i].text;
  EXPECT_EQ(winusb_.Model().Controls().size() - controlsBefore, static_cast<std::size_t>(transfers))
      << "nothing reached the controller after it went";
  const std::vector<std::uint8_t> eeprom = winusb_.Model().Eeprom();
  EXPECT_EQ(std::equal(image.begin(), image.end(), eeprom.begin()), point.imageWritten);
  EXPECT_FALSE(winusb_.Model().Plugged());
  EXPECT_EQ(winusb_.OpenHandles(), 0);
}

INSTANTIATE_TEST_SUITE_P(Points, UnpluggedDuringUpdate,
                         ::testing::Values(UnplugPoint{"AfterTheCpuWasHeld", 1, false, true, false},
                                           UnplugPoint{"InTheRamLoad", 3, false, true, false},
                                           UnplugPoint{"BeforeTheEepromWrite", 0, false, false, false, true},
                                           UnplugPoint{"InTheEepromWrite", 1, false, false, false, true},
                                           UnplugPoint{"InTheVerify", 1, true, false, true}),
                         [](const ::testing::TestParamInfo<UnplugPoint>& info) { return info.param.name; });

}  // namespace
}  // namespace qm520win
