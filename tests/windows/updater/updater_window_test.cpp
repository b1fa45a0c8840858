// The updater's Win32 windows under Wine, as a user meets them: start-up with and without a
// controller, the version line, Check Device, Help and About from the menu and the window
// menu, F1, Exit, the minimized dialog, and Update with no driver and against the emulated
// controller behind the driver double, which leaves the emulated EEPROM equal to the image.
#include <algorithm>

#include "tests/windows/updater/updater_window_fixture.h"

namespace qm520win {
namespace {

// Two steps are scripted, the library's box and then the main dialog, and both windows must be
// recorded. What each step reads goes into locals, because the windows no longer exist once
// RunProgram returns.
TEST_F(WithoutDriver, StartsWithTheLibrarysMessageThenTheDialog) {
  // Starts true so that the later EXPECT_FALSE also fails if the first step never runs.
  bool dialogShownDuringBox = true;
  std::string version, status;
  WindowDriver driver;
  driver
      .Then([&](const FrontWindow& box) {
        dialogShownDuringBox = FindWindowA("#32770", kMainTitle) && IsWindowVisible(FindWindowA("#32770", kMainTitle));
        PressButton(box.hwnd, IDOK);
      })
      .Then([&](const FrontWindow& main) {
        version = ItemText(main.hwnd, IDC_FIRMWARE_VERSION);
        status = ItemText(main.hwnd, IDC_STATUS);
        PressButton(main.hwnd, IDCANCEL);
      });
  // FALSE from InitInstance tells the framework not to enter the main message loop: the dialog was
  // the whole program.
  EXPECT_EQ(RunProgram(driver), FALSE);
  // An ASSERT, because the lines below index into Seen().
  ASSERT_EQ(driver.Seen().size(), 2u);
  const FrontWindow& box = driver.Seen()[0];
  EXPECT_EQ(box.kind, FrontWindow::Kind::Box);
  EXPECT_EQ(box.caption, "qmUSB");
  EXPECT_EQ(box.text, kOpenFailed);
  EXPECT_EQ(box.icon, BoxIcon::Warning);
  EXPECT_FALSE(dialogShownDuringBox);
  EXPECT_EQ(driver.Seen()[1].caption, kMainTitle);
  EXPECT_EQ(version, "Device not detected");
  EXPECT_EQ(status, "Click Update to Continue");
}

// Five steps run but only four windows are recorded. Seen() takes a window the first time it comes
// to the front, while a window that comes back still uses up a step. The order is start-up box 0,
// main dialog 1, library box 2, program box 3, then the main dialog again to be closed.
TEST_F(WithoutDriver, CheckDeviceTellsOfTheLibraryThenOfNoDevice) {
  WindowDriver driver;
  driver.Then([](const FrontWindow& box) { PressButton(box.hwnd, IDOK); })
      .Then([](const FrontWindow& main) { PostCommand(main.hwnd, ID_ACTION_CHECKDEVICE); })
      .Then([](const FrontWindow& box) { PressButton(box.hwnd, IDOK); })
      .Then([](const FrontWindow& box) { PressButton(box.hwnd, IDOK); })
      .Then([](const FrontWindow& main) { PressButton(main.hwnd, IDCANCEL); });
  RunProgram(driver);
  ASSERT_EQ(driver.Seen().size(), 4u);
  EXPECT_EQ(driver.Seen()[2].caption, "qmUSB");
  EXPECT_EQ(driver.Seen()[2].text, kOpenFailed);
  EXPECT_EQ(driver.Seen()[3].caption, "QM520-USB");
  EXPECT_EQ(driver.Seen()[3].text, "Device not detected");
  // The program's own box must be owned by the main dialog, which keeps the dialog disabled while
  // the box is open.
  EXPECT_EQ(driver.Seen()[3].owner, driver.Seen()[1].hwnd);
}

// The Update button and the Action menu's Update item.
class UpdateWithoutDriver : public WithoutDriver, public ::testing::WithParamInterface<bool> {};

// Seven steps give six recorded windows: the start-up box at 0, the main dialog at 1, one error
// box per pass at 2 to 4 and the notice at 5. The last step is the main dialog coming back, which
// is not recorded again.
TEST_P(UpdateWithoutDriver, TellsOfEachPassThenGivesTheNotice) {
  const bool fromMenu = GetParam();
  WindowDriver driver;
  driver.Then([](const FrontWindow& box) { PressButton(box.hwnd, IDOK); })
      .Then([fromMenu](const FrontWindow& main) {
        // The two routes differ in the command id and in lParam: a menu command carries no control
        // handle, a button press carries the button's.
        if (fromMenu) PostCommand(main.hwnd, ID_ACTION_UPDATE);
        else PressButton(main.hwnd, IDC_UPDATE);
      });
  for (int pass = 0; pass < 3; ++pass) driver.Then([](const FrontWindow& box) { PressButton(box.hwnd, IDOK); });
  driver.Then([](const FrontWindow& notice) { PressButton(notice.hwnd, IDOK); })
      .Then([](const FrontWindow& main) { PressButton(main.hwnd, IDCANCEL); });
  RunProgram(driver);
  ASSERT_EQ(driver.Seen().size(), 6u);
  for (int pass = 0; pass < 3; ++pass) {
    const FrontWindow& box = driver.Seen()[2 + pass];
    EXPECT_EQ(box.caption, "ERROR");
    EXPECT_EQ(box.text, "Failed to open USB port!!!");
    EXPECT_EQ(box.icon, BoxIcon::Error);
    EXPECT_EQ(box.owner, driver.Seen()[1].hwnd);
  }
  const FrontWindow& notice = driver.Seen()[5];
  EXPECT_EQ(notice.caption, "INFORMATION");
  EXPECT_EQ(notice.text, kNotice);
  EXPECT_EQ(notice.icon, BoxIcon::Information);
  // Comparing the whole list also rules out a Cancel button beside OK.
  EXPECT_EQ(notice.buttons, std::vector<int>{IDOK});
}

INSTANTIATE_TEST_SUITE_P(ButtonAndMenu, UpdateWithoutDriver, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           // The suffix becomes part of the test name, so it has to be unique for
                           // each value and free of spaces.
                           return info.param ? "FromTheMenu" : "FromTheButton";
                         });

struct VersionCase {
  std::uint8_t major, minor;
  const char* line;
};

class ShowsTheVersion : public WithController, public ::testing::WithParamInterface<VersionCase> {};

// With a controller present no library box comes first, so the main dialog is window 0 and the
// Check Device box is window 1. The third step is the main dialog coming back.
TEST_P(ShowsTheVersion, AtStartAndOnCheckDevice) {
  // Replaces the 1.2 that SetUp stored. It has to come before RunProgram, since the dialog already
  // shows the version when the first step reads it.
  SetVersion(GetParam().major, GetParam().minor);
  std::string atStart;
  WindowDriver driver;
  driver
      .Then([&](const FrontWindow& main) {
        atStart = ItemText(main.hwnd, IDC_FIRMWARE_VERSION);
        PostCommand(main.hwnd, ID_ACTION_CHECKDEVICE);
      })
      .Then([](const FrontWindow& box) { PressButton(box.hwnd, IDOK); })
      .Then([](const FrontWindow& main) { PressKey(main.hwnd, VK_ESCAPE); });
  RunProgram(driver);
  EXPECT_EQ(atStart, GetParam().line);
  ASSERT_EQ(driver.Seen().size(), 2u);
  const FrontWindow& box = driver.Seen()[1];
  EXPECT_EQ(box.caption, "QM520-USB");
  EXPECT_EQ(box.text, GetParam().line);
  EXPECT_EQ(box.icon, BoxIcon::None);
  EXPECT_EQ(box.buttons, std::vector<int>{IDOK});
  EXPECT_EQ(box.owner, driver.Seen()[0].hwnd);
}

// The minor number is printed as a plain decimal, not as a fraction: 10 gives "2.10", not "2.1".
// The 255 case shows that the byte is treated as unsigned up to its highest value.
INSTANTIATE_TEST_SUITE_P(Versions, ShowsTheVersion,
                         ::testing::Values(VersionCase{1, 2, "Firmware Version: 1.2 Detected"},
                                           VersionCase{2, 10, "Firmware Version: 2.10 Detected"},
                                           VersionCase{0, 255, "Firmware Version: 0.255 Detected"}));


// Seven steps and four recorded windows: the main dialog, Help, and About twice, since each
// opening makes a new window. The steps also vary the way of closing: Escape for Help, OK for the
// first About, the close box for the second and for the main dialog.
TEST_F(WithController, HelpAndAboutOpenAndCloseWithTheirTexts) {
  WindowDriver driver;
  std::vector<std::string> helpLines;
  bool mainDisabled = false;
  driver.Then([](const FrontWindow& main) { PostCommand(main.hwnd, ID_HELP_HELP); })
      .Then([&](const FrontWindow& help) {
        ExpectControlsOfTemplate(help.hwnd, IDD_HELP);
        // Has to be read while Help is open, because a modal dialog enables its owner again when
        // it ends.
        mainDisabled = !IsWindowEnabled(help.owner);
        PressKey(help.hwnd, VK_ESCAPE);
      })
      .Then([](const FrontWindow& main) { PostCommand(main.hwnd, ID_HELP_ABOUT); })
      .Then([](const FrontWindow& about) {
        ExpectControlsOfTemplate(about.hwnd, IDD_ABOUTBOX);
        // GW_CHILD gives the child at the top of the Z order, which is the template's first
        // control, so the icon must stay first in the About template.
        HWND icon = GetWindow(about.hwnd, GW_CHILD);
        // This compares handles, not pixels; it holds because LoadIcon returns the same shared
        // handle each time for one resource.
        EXPECT_EQ(reinterpret_cast<HICON>(SendMessageA(icon, STM_GETICON, 0, 0)), theApp.LoadIcon(IDI_ABOUT));
        PressButton(about.hwnd, IDOK);
      })
      .Then([](const FrontWindow& main) {
        // The window menu's About item, as the dialog added it.
        PostMessageA(main.hwnd, WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
      })
      .Then([](const FrontWindow& about) { PressCloseBox(about.hwnd); })
      .Then([](const FrontWindow& main) { PressCloseBox(main.hwnd); });
  RunProgram(driver);
  ASSERT_EQ(driver.Seen().size(), 4u);
  EXPECT_EQ(driver.Seen()[1].caption, "Help");
  EXPECT_EQ(driver.Seen()[1].owner, driver.Seen()[0].hwnd);
  EXPECT_TRUE(mainDisabled);
  EXPECT_EQ(driver.Seen()[2].caption, "About Qm520FirmwareUpdate");
  EXPECT_EQ(driver.Seen()[3].caption, "About Qm520FirmwareUpdate");
  EXPECT_EQ(driver.Seen()[3].owner, driver.Seen()[0].hwnd);
}

// F1 is pressed once on the main dialog and once on About. The recorded windows are main 0, box 1,
// About 2 and box 3, so the help boxes are at 1 and 3.
TEST_F(WithController, F1ReportsThatHelpCannotBeLaunched) {
  WindowDriver driver;
  driver.Then([](const FrontWindow& main) { PressKey(main.hwnd, VK_F1); })
      .Then([](const FrontWindow& box) { PressButton(box.hwnd, IDOK); })
      .Then([](const FrontWindow& main) { PostCommand(main.hwnd, ID_HELP_ABOUT); })
      .Then([](const FrontWindow& about) { PressKey(about.hwnd, VK_F1); })
      .Then([](const FrontWindow& box) { PressButton(box.hwnd, IDOK); })
      .Then([](const FrontWindow& about) { PressButton(about.hwnd, IDOK); })
      .Then([](const FrontWindow& main) { PressButton(main.hwnd, IDCANCEL); });
  RunProgram(driver);
  ASSERT_EQ(driver.Seen().size(), 4u);
  for (const FrontWindow* box : {&driver.Seen()[1], &driver.Seen()[3]}) {
    EXPECT_EQ(box->kind, FrontWindow::Kind::Box);
    EXPECT_EQ(box->text, "Failed to launch help.");
    // The caption is the name of the running test program, not the main dialog's title.
    EXPECT_EQ(box->caption, kAppTitle);
    EXPECT_EQ(box->icon, BoxIcon::Warning);
  }
}

// No step closes the dialog, so the command alone has to end it. QuitPosted() is true only if
// WM_QUIT was still in the thread's queue after the run; the driver removes it there so that it
// cannot end the next test's loops.
TEST_F(WithController, ExitEndsTheProgramThroughTheQuitMessage) {
  WindowDriver driver;
  driver.Then([](const FrontWindow& main) { PostCommand(main.hwnd, ID_FILE_EXIT); });
  EXPECT_EQ(RunProgram(driver), FALSE);
  EXPECT_TRUE(driver.QuitPosted());
  // A confirmation box would be recorded even without a step for it, and would make this 2.
  EXPECT_EQ(driver.Seen().size(), 1u);
}

// A hook procedure gets no user pointer, so it leaves its findings in a global, which the test
// clears before use.
std::vector<HDC> g_iconBackgroundsErased;

// A WH_CALLWNDPROC hook sees messages that are sent, before the window procedure gets them; posted
// messages do not pass through it.
LRESULT CALLBACK SeeIconBackgroundErased(int code, WPARAM wParam, LPARAM lParam) {
  const auto* message = reinterpret_cast<const CWPSTRUCT*>(lParam);
  if (code == HC_ACTION && message->message == WM_ICONERASEBKGND) {
    g_iconBackgroundsErased.push_back(reinterpret_cast<HDC>(message->wParam));
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST_F(WithController, MinimizedDialogPaintsItsIcon) {
  g_iconBackgroundsErased.clear();
  // The module may be null because the procedure lies in this process and the hook covers only the
  // current thread.
  HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROC, SeeIconBackgroundErased, nullptr, GetCurrentThreadId());
  ASSERT_NE(hook, nullptr);
  bool iconic = false;
  HICON dragIcon = nullptr;
  WindowDriver driver;
  driver.Then([&](const FrontWindow& main) {
    ShowWindow(main.hwnd, SW_MINIMIZE);
    iconic = IsIconic(main.hwnd);
    // Sent rather than posted, so the paint handler has finished before the dialog is restored
    // below.
    SendMessageA(main.hwnd, WM_PAINT, 0, 0);
    dragIcon = reinterpret_cast<HICON>(SendMessageA(main.hwnd, WM_QUERYDRAGICON, 0, 0));
    ShowWindow(main.hwnd, SW_RESTORE);
    PressButton(main.hwnd, IDCANCEL);
  });
  RunProgram(driver);
  // Removed before the assertions, so that a failing ASSERT cannot leave the hook installed for
  // later tests.
  UnhookWindowsHookEx(hook);
  EXPECT_TRUE(iconic);
  ASSERT_EQ(g_iconBackgroundsErased.size(), 1u);
  EXPECT_NE(g_iconBackgroundsErased[0], nullptr) << "sent with the paint context's device";
  EXPECT_EQ(dragIcon, theApp.LoadIcon(IDR_MAINFRAME));
}

TEST_F(WithController, UpdateLeavesTheEepromEqualToTheImage) {
  const std::vector<std::uint8_t> image = ShippedImage();
  ASSERT_FALSE(image.empty());
  // Filled with 0xFF so that the match at the end comes from the update and not from what the
  // EEPROM held before.
  driver_.Model().SetEeprom(std::vector<std::uint8_t>(image.size(), 0xFF));
  std::string status;
  int position = -1, upper = -1;
  WindowDriver driver;
  driver.Then([](const FrontWindow& main) { PressButton(main.hwnd, IDC_UPDATE); })
      .Then([&](const FrontWindow& notice) {
        // The notice is modal over the main dialog, so its owner still shows the final status and
        // progress. They are read here, before OK lets the program go on.
        status = ItemText(notice.owner, IDC_STATUS);
        HWND bar = GetDlgItem(notice.owner, IDC_PROGRESS1);
        position = static_cast<int>(SendMessageA(bar, PBM_GETPOS, 0, 0));
        // FALSE asks PBM_GETRANGE for the upper limit; TRUE would return the lower one.
        upper = static_cast<int>(SendMessageA(bar, PBM_GETRANGE, FALSE, 0));
        PressButton(notice.hwnd, IDOK);
      })
      .Then([](const FrontWindow& main) { PressButton(main.hwnd, IDCANCEL); });
  RunProgram(driver, 60000);
  // Just the main dialog and the notice: an error box from any pass would add a window.
  ASSERT_EQ(driver.Seen().size(), 2u);
  const FrontWindow& notice = driver.Seen()[1];
  EXPECT_EQ(notice.caption, "INFORMATION");
  EXPECT_EQ(notice.text, kNotice);
  EXPECT_EQ(notice.icon, BoxIcon::Information);
  EXPECT_EQ(status, "Device Verified...");
  EXPECT_EQ(upper, static_cast<int>(image.size()));
  // The verifier steps 16 per chunk; a step past the upper bound starts over from the lower.
  const int steps = static_cast<int>((image.size() + 15) / 16);
  const int stepped = 16 * steps;
  const int length = static_cast<int>(image.size());
  // For an image of 100 bytes, 7 steps make 112, which is past 100, so the bar ends at 112 % 100 =
  // 12. For 96 bytes, 6 steps make exactly 96, which is not past the bound, and the bar stays
  // full.
  EXPECT_EQ(position, stepped > length ? stepped % length : stepped);
  const std::vector<std::uint8_t> eeprom = driver_.Model().Eeprom();
  // std::equal below reads image.size() bytes from the EEPROM, so it must be at least that long.
  // Bytes after the image are not compared.
  ASSERT_GE(eeprom.size(), image.size());
  EXPECT_TRUE(std::equal(image.begin(), image.end(), eeprom.begin()));
  EXPECT_EQ(driver_.OpenLinks(), 0);
}

}  // namespace
}  // namespace qm520win
