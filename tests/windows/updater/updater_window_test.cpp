// The updater's Win32 windows under Wine: the main dialog's controls as its template gives
// them (placed by the dialog manager, compared through MapDialogRect), the real menu, string
// table and icon resources against the tables they were generated from, the boxes and the
// About and Help dialogs from the menu, the system menu and F1, the ways the program ends, and
// a full update through the dialog's passes against the emulated controller behind the driver
// double, which leaves the emulated EEPROM equal to the image.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>

#include "platform/ui/common/afx_resources.h"
#include "platform/ui/win32/afx_dialog_template.h"
#include "tests/windows/support/driver_double.h"
#include "tests/windows/updater/window_driver.h"
#include "updater/Qm520FirmwareUpdate.h"
#include "updater/Qm520FirmwareUpdateDlg.h"

namespace qm520win {
namespace {

constexpr char kOpenFailed[] = "Failed to open the USB driver.  Please check the USB connection status.";
constexpr char kMainTitle[] = "Qm520FirmwareUpdate";
constexpr char kAppTitle[] = "updater_window_tests";
constexpr char kNotice[] = "Turn off device and\nunplug usb cable.\n\n";

HMODULE QmUsbModule() { return GetModuleHandleA("qmUSB.dll"); }

// Runs the program's InitInstance as the framework's entry does; returns its result.
BOOL RunProgram(WindowDriver& driver, DWORD deadlineMs = 30000) {
  BOOL result = TRUE;
  EXPECT_TRUE(driver.Run([&] { result = theApp.InitInstance(); }, deadlineMs)) << "the program did not end in time";
  EXPECT_TRUE(driver.AllStepsUsed());
  return result;
}

std::vector<std::uint8_t> ShippedImage() {
  char path[MAX_PATH] = "";
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string file(path);
  file = file.substr(0, file.rfind('\\') + 1) + "QM520I2.iic";
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A controller behind the driver double, reached by the library's query and by the passes
// compiled into this program.
class WithController : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(QmUsbModule(), nullptr) << "qmUSB.dll is loaded with the program";
    ASSERT_EQ(driver_.Attach(QmUsbModule()), 4);
    ASSERT_GE(driver_.Attach(GetModuleHandleA(nullptr)), 3) << "the passes open, request and close";
    SetVersion(1, 2);
  }
  void SetVersion(std::uint8_t major, std::uint8_t minor) {
    driver_.Model().SetInfoBlock({0x00, 0x20, 0x30, 0x40, 0x50, 0x60, major, minor});
  }
  DriverDouble driver_;
};

// No driver double: Windows' own CreateFileA finds no device link, as on a system without the
// chip maker's driver.
class WithoutDriver : public ::testing::Test {};

TEST_F(WithoutDriver, StartsWithTheLibrarysMessageThenTheDialog) {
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
  EXPECT_EQ(RunProgram(driver), FALSE);
  ASSERT_EQ(driver.Seen().size(), 2u);
  const FrontWindow& box = driver.Seen()[0];
  EXPECT_EQ(box.kind, FrontWindow::Kind::Box);
  EXPECT_EQ(box.caption, "qmUSB");
  EXPECT_EQ(box.text, kOpenFailed);
  EXPECT_EQ(box.icon, WindowIcon::Warning);
  EXPECT_FALSE(dialogShownDuringBox);
  EXPECT_EQ(driver.Seen()[1].caption, kMainTitle);
  EXPECT_EQ(version, "Device not detected");
  EXPECT_EQ(status, "Click Update to Continue");
}

TEST_F(WithoutDriver, UpdateTellsOfEachPassThenGivesTheNotice) {
  WindowDriver driver;
  driver.Then([](const FrontWindow& box) { PressButton(box.hwnd, IDOK); })
      .Then([](const FrontWindow& main) { PressButton(main.hwnd, IDC_UPDATE); });
  for (int pass = 0; pass < 3; ++pass) driver.Then([](const FrontWindow& box) { PressButton(box.hwnd, IDOK); });
  driver.Then([](const FrontWindow& notice) { PressButton(notice.hwnd, IDOK); })
      .Then([](const FrontWindow& main) { PressButton(main.hwnd, IDCANCEL); });
  RunProgram(driver);
  ASSERT_EQ(driver.Seen().size(), 6u);
  for (int pass = 0; pass < 3; ++pass) {
    const FrontWindow& box = driver.Seen()[2 + pass];
    EXPECT_EQ(box.caption, "ERROR");
    EXPECT_EQ(box.text, "Failed to open USB port!!!");
    EXPECT_EQ(box.icon, WindowIcon::Error);
    EXPECT_EQ(box.owner, driver.Seen()[1].hwnd);
  }
  const FrontWindow& notice = driver.Seen()[5];
  EXPECT_EQ(notice.caption, "INFORMATION");
  EXPECT_EQ(notice.text, kNotice);
  EXPECT_EQ(notice.icon, WindowIcon::Information);
  EXPECT_EQ(notice.buttons, std::vector<int>{IDOK});
}

struct VersionCase {
  std::uint8_t major, minor;
  const char* line;
};

class ShowsTheVersion : public WithController, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(ShowsTheVersion, AtStartAndOnCheckDevice) {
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
  EXPECT_EQ(box.icon, WindowIcon::None);
  EXPECT_EQ(box.buttons, std::vector<int>{IDOK});
  EXPECT_EQ(box.owner, driver.Seen()[0].hwnd);
}

INSTANTIATE_TEST_SUITE_P(Versions, ShowsTheVersion,
                         ::testing::Values(VersionCase{1, 2, "Firmware Version: 1.2 Detected"},
                                           VersionCase{2, 10, "Firmware Version: 2.10 Detected"},
                                           VersionCase{0, 255, "Firmware Version: 0.255 Detected"}));

const char* ClassOf(AfxControlKind kind) {
  switch (kind) {
    case AfxControlKind::PushButton: return "Button";
    case AfxControlKind::ProgressBar: return "msctls_progress32";
    default: return "Static";
  }
}

std::string ClassName(HWND window) {
  char name[64] = "";
  GetClassNameA(window, name, sizeof name);
  return name;
}

RECT ChildRect(HWND dialog, HWND child) {
  RECT rect;
  GetWindowRect(child, &rect);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// left, top, right, bottom
std::array<long, 4> Corners(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

// Every control of a dialog's template, in template order, as the live window has it: the
// dialog manager places each at its position and gives it its size in dialog units, each
// converted on its own. A static icon takes the icon's size. The texts of setTexts are the
// dialog's own, set after the template.
void ExpectControlsOfTemplate(HWND dialog, UINT templateId, std::vector<int> setTexts = {}) {
  const AfxDialogTemplate* dialogTemplate = AfxFindDialogTemplate(templateId);
  ASSERT_NE(dialogTemplate, nullptr);
  HWND child = GetWindow(dialog, GW_CHILD);
  for (const AfxDialogItem& item : dialogTemplate->items) {
    SCOPED_TRACE(item.text ? item.text : "");
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(GetDlgCtrlID(child), item.id);
    EXPECT_EQ(ClassName(child), ClassOf(item.kind));
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(child, GWL_STYLE)) & 0xFFFF00FFu, item.style & 0xFFFF00FFu);
    RECT units{item.x, item.y, item.cx, item.cy};
    MapDialogRect(dialog, &units);
    RECT expected{units.left, units.top, units.left + units.right, units.top + units.bottom};
    if (item.kind == AfxControlKind::StaticIcon) {
      EXPECT_NE(SendMessageA(child, STM_GETICON, 0, 0), 0) << "the icon control shows icon " << item.iconId;
      expected.right = expected.left + GetSystemMetrics(SM_CXICON);
      expected.bottom = expected.top + GetSystemMetrics(SM_CYICON);
    } else if (std::find(setTexts.begin(), setTexts.end(), item.id) == setTexts.end()) {
      EXPECT_EQ(WindowText(child), item.text);
    }
    EXPECT_EQ(Corners(ChildRect(dialog, child)), Corners(expected));
    child = GetWindow(child, GW_HWNDNEXT);
  }
}

TEST_F(WithController, MainDialogIsItsTemplate) {
  WindowDriver driver;
  HWND dialog = nullptr;
  int focus = 0;
  int tabAfterCancel = 0;
  DWORD style = 0, exStyle = 0;
  RECT client{}, expectedClient{0, 0, 142, 127};
  HWND vendor = nullptr;
  RECT vendorRect{};
  std::string vendorText;
  LRESULT vendorFont = 1;
  HWND lastChild = nullptr;
  HICON bigIcon = nullptr, smallIcon = nullptr;
  driver.Then([&](const FrontWindow& main) {
    dialog = main.hwnd;
    ExpectControlsOfTemplate(dialog, IDD_QM520FIRMWAREUPDATE_DIALOG, {IDC_FIRMWARE_VERSION, IDC_STATUS});
    focus = GetDlgCtrlID(GetFocus());
    tabAfterCancel = GetDlgCtrlID(GetNextDlgTabItem(dialog, GetDlgItem(dialog, IDCANCEL), FALSE));
    style = static_cast<DWORD>(GetWindowLongA(dialog, GWL_STYLE));
    exStyle = static_cast<DWORD>(GetWindowLongA(dialog, GWL_EXSTYLE));
    GetClientRect(dialog, &client);
    MapDialogRect(dialog, &expectedClient);
    vendor = GetDlgItem(dialog, IDC_VENDOR_NAME);
    vendorRect = ChildRect(dialog, vendor);
    vendorText = WindowText(vendor);
    vendorFont = SendMessageA(vendor, WM_GETFONT, 0, 0);
    lastChild = GetWindow(GetWindow(dialog, GW_CHILD), GW_HWNDLAST);
    bigIcon = reinterpret_cast<HICON>(SendMessageA(dialog, WM_GETICON, ICON_BIG, 0));
    smallIcon = reinterpret_cast<HICON>(SendMessageA(dialog, WM_GETICON, ICON_SMALL, 0));
    PressKey(dialog, VK_RETURN);  // the focused Cancel button is the default one
  });
  RunProgram(driver);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(driver.Seen()[0].caption, kMainTitle);
  EXPECT_EQ(focus, IDCANCEL) << "the first tab stop has the focus";
  EXPECT_EQ(tabAfterCancel, IDC_UPDATE);
  const DWORD frame = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  EXPECT_EQ(style & frame, frame);
  EXPECT_TRUE(exStyle & WS_EX_APPWINDOW);
  EXPECT_EQ(driver.Seen()[0].owner, nullptr);
  // The menu bar takes its height from the window, not from the client area.
  EXPECT_EQ(client.right, expectedClient.right);
  EXPECT_EQ(client.bottom, expectedClient.bottom);
  EXPECT_EQ(vendorText, "Vantrel, LLC.");
  EXPECT_EQ(Corners(vendorRect), (std::array<long, 4>{25, 25, 200, 40})) << "pixels of the client area";
  EXPECT_EQ(vendorFont, 0) << "the system font";
  EXPECT_EQ(lastChild, vendor);
  EXPECT_EQ(bigIcon, theApp.LoadIcon(IDR_MAINFRAME));
  EXPECT_EQ(smallIcon, bigIcon);
  EXPECT_NE(bigIcon, nullptr);
}

TEST_F(WithController, HelpAndAboutOpenAndCloseWithTheirTexts) {
  WindowDriver driver;
  std::vector<std::string> helpLines;
  bool mainDisabled = false;
  driver.Then([](const FrontWindow& main) { PostCommand(main.hwnd, ID_HELP_HELP); })
      .Then([&](const FrontWindow& help) {
        ExpectControlsOfTemplate(help.hwnd, IDD_HELP);
        mainDisabled = !IsWindowEnabled(help.owner);
        PressKey(help.hwnd, VK_ESCAPE);
      })
      .Then([](const FrontWindow& main) { PostCommand(main.hwnd, ID_HELP_ABOUT); })
      .Then([](const FrontWindow& about) {
        ExpectControlsOfTemplate(about.hwnd, IDD_ABOUTBOX);
        HWND icon = GetWindow(about.hwnd, GW_CHILD);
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
    EXPECT_EQ(box->caption, kAppTitle);
    EXPECT_EQ(box->icon, WindowIcon::Warning);
  }
}

TEST_F(WithController, ExitEndsTheProgramThroughTheQuitMessage) {
  WindowDriver driver;
  driver.Then([](const FrontWindow& main) { PostCommand(main.hwnd, ID_FILE_EXIT); });
  EXPECT_EQ(RunProgram(driver), FALSE);
  EXPECT_TRUE(driver.QuitPosted());
  EXPECT_EQ(driver.Seen().size(), 1u);
}

std::string MenuText(HMENU menu, int position) {
  char text[128] = "";
  GetMenuStringA(menu, static_cast<UINT>(position), text, sizeof text, MF_BYPOSITION);
  return text;
}

// The live menu against the data it was generated from, item by item.
void ExpectMenuOfTemplate(HMENU menu, const std::vector<AfxMenuItem>& items) {
  ASSERT_EQ(GetMenuItemCount(menu), static_cast<int>(items.size()));
  for (int i = 0; i < static_cast<int>(items.size()); ++i) {
    const AfxMenuItem& item = items[static_cast<std::size_t>(i)];
    SCOPED_TRACE(item.text);
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_SUBMENU;
    ASSERT_TRUE(GetMenuItemInfoA(menu, static_cast<UINT>(i), TRUE, &info));
    if (item.flags & MF_SEPARATOR) {
      EXPECT_TRUE(info.fType & MFT_SEPARATOR);
      continue;
    }
    EXPECT_EQ(MenuText(menu, i), item.text);
    EXPECT_EQ((info.fType & MFT_RIGHTJUSTIFY) != 0, (item.flags & MF_HELP) != 0);
    if (item.flags & MF_POPUP) {
      ASSERT_NE(info.hSubMenu, nullptr);
      ExpectMenuOfTemplate(info.hSubMenu, item.items);
    } else {
      EXPECT_EQ(info.wID, item.id);
    }
  }
}

TEST_F(WithController, MenusAndStringsAreRealResourcesOfTheTables) {
  WindowDriver driver;
  driver.Then([](const FrontWindow& main) {
    const AfxMenuTemplate* menuTemplate = AfxFindMenuTemplate(IDR_MENU1);
    ASSERT_NE(menuTemplate, nullptr);
    ExpectMenuOfTemplate(GetMenu(main.hwnd), menuTemplate->items);
    HMENU systemMenu = GetSystemMenu(main.hwnd, FALSE);
    const int count = GetMenuItemCount(systemMenu);
    ASSERT_GE(count, 2);
    EXPECT_EQ(GetMenuState(systemMenu, static_cast<UINT>(count - 2), MF_BYPOSITION) & MF_SEPARATOR,
              static_cast<UINT>(MF_SEPARATOR));
    EXPECT_EQ(GetMenuItemID(systemMenu, count - 1), static_cast<UINT>(IDM_ABOUTBOX));
    EXPECT_EQ(MenuText(systemMenu, count - 1), "&About Qm520FirmwareUpdate...");
    PressCloseBox(main.hwnd);
  });
  RunProgram(driver);
  // The program's own module holds menu 131 and the string table.
  HMENU loaded = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDR_MENU1));
  EXPECT_NE(loaded, nullptr);
  DestroyMenu(loaded);
  for (const AfxResourceTable* table : AfxRegisteredResourceTables()) {
    for (const AfxStringResource& string : table->strings) {
      EXPECT_EQ(AfxLoadString(string.id), string.text) << string.id;
    }
  }
}

// An icon resource's one image: its size and colour depth as the resource holds them.
struct IconImage {
  int count = 0;
  int width = 0, height = 0, bits = 0;
};

IconImage IconResource(UINT id) {
  IconImage image;
  HMODULE module = GetModuleHandleA(nullptr);
  HRSRC group = FindResourceA(module, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(14));  // RT_GROUP_ICON
  if (!group) return image;
  const auto* directory = static_cast<const BYTE*>(LockResource(LoadResource(module, group)));
  image.count = directory[4] | (directory[5] << 8);
  const int iconId = LookupIconIdFromDirectoryEx(const_cast<BYTE*>(directory), TRUE, 32, 32, LR_DEFAULTCOLOR);
  HRSRC icon = FindResourceA(module, MAKEINTRESOURCEA(iconId), MAKEINTRESOURCEA(3));  // RT_ICON
  if (!icon) return image;
  const auto* header = static_cast<const BITMAPINFOHEADER*>(LockResource(LoadResource(module, icon)));
  image.width = header->biWidth;
  image.height = header->biHeight / 2;  // colour image and mask
  image.bits = header->biBitCount;
  return image;
}

TEST(Resources, IconsAreOne32By32ImageOf24Bits) {
  for (UINT id : {IDR_MAINFRAME, IDI_ABOUT}) {
    const IconImage image = IconResource(id);
    EXPECT_EQ(image.count, 1) << id;
    EXPECT_EQ(image.width, 32) << id;
    EXPECT_EQ(image.height, 32) << id;
    EXPECT_EQ(image.bits, 24) << id;
  }
}

// The dialog templates the program runs from memory encode as the resource compiler encodes
// the same tables (the resource script generated from them holds them too).
TEST(Resources, DialogTemplatesEncodeAsTheResourceCompilerDoes) {
  HMODULE module = GetModuleHandleA(nullptr);
  for (UINT id : {IDD_ABOUTBOX, IDD_QM520FIRMWAREUPDATE_DIALOG, IDD_HELP}) {
    const AfxDialogTemplate* dialogTemplate = AfxFindDialogTemplate(id);
    ASSERT_NE(dialogTemplate, nullptr) << id;
    // The resource compiler writes a window class given by name in capitals, and class names
    // are case-blind: letters are compared without case (the texts are compared exactly on the
    // live windows).
    const auto foldCase = [](std::vector<std::uint16_t> words) {
      for (std::uint16_t& word : words) {
        if (word >= 'a' && word <= 'z') word = static_cast<std::uint16_t>(word - 'a' + 'A');
      }
      return words;
    };
    const std::vector<std::uint16_t> encoded = foldCase(AfxEncodeDialogTemplate(*dialogTemplate));
    HRSRC resource = FindResourceA(module, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(5));  // RT_DIALOG
    ASSERT_NE(resource, nullptr) << id;
    const auto* compiled = static_cast<const std::uint16_t*>(LockResource(LoadResource(module, resource)));
    const std::vector<std::uint16_t> words =
        foldCase({compiled, compiled + SizeofResource(module, resource) / 2});
    const auto [mismatch, unused] = std::mismatch(encoded.begin(), encoded.end(), words.begin(), words.end());
    EXPECT_EQ(encoded.size(), words.size()) << "dialog " << id;
    EXPECT_EQ(mismatch, encoded.end()) << "dialog " << id << " differs from word " << (mismatch - encoded.begin())
                                       << ": " << *mismatch << " where the compiler wrote "
                                       << words[static_cast<std::size_t>(mismatch - encoded.begin())];
  }
}

// Painting while minimized draws the icon after the icon background is erased, and dragging
// the minimized window shows the window icon.
std::vector<HDC> g_iconBackgroundsErased;

LRESULT CALLBACK SeeIconBackgroundErased(int code, WPARAM wParam, LPARAM lParam) {
  const auto* message = reinterpret_cast<const CWPSTRUCT*>(lParam);
  if (code == HC_ACTION && message->message == WM_ICONERASEBKGND) {
    g_iconBackgroundsErased.push_back(reinterpret_cast<HDC>(message->wParam));
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST_F(WithController, MinimizedDialogPaintsItsIcon) {
  g_iconBackgroundsErased.clear();
  HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROC, SeeIconBackgroundErased, nullptr, GetCurrentThreadId());
  ASSERT_NE(hook, nullptr);
  bool iconic = false;
  HICON dragIcon = nullptr;
  WindowDriver driver;
  driver.Then([&](const FrontWindow& main) {
    ShowWindow(main.hwnd, SW_MINIMIZE);
    iconic = IsIconic(main.hwnd);
    SendMessageA(main.hwnd, WM_PAINT, 0, 0);
    dragIcon = reinterpret_cast<HICON>(SendMessageA(main.hwnd, WM_QUERYDRAGICON, 0, 0));
    ShowWindow(main.hwnd, SW_RESTORE);
    PressButton(main.hwnd, IDCANCEL);
  });
  RunProgram(driver);
  UnhookWindowsHookEx(hook);
  EXPECT_TRUE(iconic);
  ASSERT_EQ(g_iconBackgroundsErased.size(), 1u);
  EXPECT_NE(g_iconBackgroundsErased[0], nullptr) << "sent with the paint context's device";
  EXPECT_EQ(dragIcon, theApp.LoadIcon(IDR_MAINFRAME));
}

TEST_F(WithController, UpdateLeavesTheEepromEqualToTheImage) {
  const std::vector<std::uint8_t> image = ShippedImage();
  ASSERT_FALSE(image.empty());
  driver_.Model().SetEeprom(std::vector<std::uint8_t>(image.size(), 0xFF));
  std::string status;
  int position = -1, upper = -1;
  WindowDriver driver;
  driver.Then([](const FrontWindow& main) { PressButton(main.hwnd, IDC_UPDATE); })
      .Then([&](const FrontWindow& notice) {
        status = ItemText(notice.owner, IDC_STATUS);
        HWND bar = GetDlgItem(notice.owner, IDC_PROGRESS1);
        position = static_cast<int>(SendMessageA(bar, PBM_GETPOS, 0, 0));
        upper = static_cast<int>(SendMessageA(bar, PBM_GETRANGE, FALSE, 0));
        PressButton(notice.hwnd, IDOK);
      })
      .Then([](const FrontWindow& main) { PressButton(main.hwnd, IDCANCEL); });
  RunProgram(driver, 60000);
  ASSERT_EQ(driver.Seen().size(), 2u);
  const FrontWindow& notice = driver.Seen()[1];
  EXPECT_EQ(notice.caption, "INFORMATION");
  EXPECT_EQ(notice.text, kNotice);
  EXPECT_EQ(notice.icon, WindowIcon::Information);
  EXPECT_EQ(status, "Device Verified...");
  EXPECT_EQ(upper, static_cast<int>(image.size()));
  // The verifier steps 16 per chunk; a step past the upper bound starts over from the lower.
  const int steps = static_cast<int>((image.size() + 15) / 16);
  const int stepped = 16 * steps;
  const int length = static_cast<int>(image.size());
  EXPECT_EQ(position, stepped > length ? stepped % length : stepped);
  const std::vector<std::uint8_t> eeprom = driver_.Model().Eeprom();
  ASSERT_GE(eeprom.size(), image.size());
  EXPECT_TRUE(std::equal(image.begin(), image.end(), eeprom.begin()));
  EXPECT_EQ(driver_.OpenLinks(), 0);
}

}  // namespace
}  // namespace qm520win

int main(int argc, char** argv) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  AfxInstallWin32MessageBoxPresenter();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
