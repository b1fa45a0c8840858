// The updater's resources on Windows: the main dialog against its template (controls placed
// by the dialog manager, compared through MapDialogRect; focus, tab order, the vendor line,
// the icons), the real menu and string table against the tables they were generated from, the
// icon resources, and the dialog resources the dialog manager runs against the tables they
// were generated from.
#include <algorithm>
#include <cctype>

#include "platform/ui/common/afx_resources.h"
#include "tests/windows/updater/updater_window_fixture.h"

namespace qm520win {
namespace {

TEST_F(WithController, MainDialogIsItsTemplate) {
  WindowDriver driver;
  HWND dialog = nullptr;
  int focus = 0;
  int tabAfterCancel = 0;
  DWORD style = 0, exStyle = 0;
  RECT client{}, expectedClient{0, 0, 142, 127};
  HWND vendor = nullptr;
  std::vector<long> vendorCorners;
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
    vendorCorners = ChildCorners(dialog, vendor);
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
  EXPECT_EQ(vendorCorners, (std::vector<long>{25, 25, 200, 40})) << "pixels of the client area";
  EXPECT_EQ(vendorFont, 0) << "the system font";
  EXPECT_EQ(lastChild, vendor);
  EXPECT_EQ(bigIcon, theApp.LoadIcon(IDR_MAINFRAME));
  EXPECT_EQ(smallIcon, bigIcon);
  EXPECT_NE(bigIcon, nullptr);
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

// Reads an extended dialog template (DLGTEMPLATEEX and its items) as the resource compiler
// wrote it: 16-bit words, DWORDs low word first, items on DWORD boundaries.
class TemplateReader {
 public:
  TemplateReader(const std::uint16_t* words, std::size_t count) : words_(words), count_(count) {}
  std::uint16_t Word() { return at_ < count_ ? words_[at_++] : (overrun_ = true, 0); }
  std::uint32_t Dword() {
    const std::uint32_t low = Word();
    return low | (static_cast<std::uint32_t>(Word()) << 16);
  }
  short Short() { return static_cast<short>(Word()); }
  void AlignToDword() {
    if (at_ % 2) Word();
  }
  // A UTF-16 string up to its terminator, as UTF-8.
  std::string String() {
    std::string text;
    for (std::uint32_t code = Word(); code != 0 && !overrun_; code = Word()) {
      if (code >= 0xD800 && code < 0xDC00) code = 0x10000 + ((code - 0xD800) << 10) + (Word() - 0xDC00);
      if (code < 0x80) {
        text += static_cast<char>(code);
      } else if (code < 0x800) {
        text += static_cast<char>(0xC0 | (code >> 6));
        text += static_cast<char>(0x80 | (code & 0x3F));
      } else if (code < 0x10000) {
        text += static_cast<char>(0xE0 | (code >> 12));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
      } else {
        text += static_cast<char>(0xF0 | (code >> 18));
        text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
      }
    }
    return text;
  }
  // A name or an ordinal: "#N" for the ordinal N, "" for none, else the name.
  std::string NameOrOrdinal() {
    if (at_ < count_ && words_[at_] == 0xFFFF) {
      Word();
      return "#" + std::to_string(Word());
    }
    return String();
  }
  bool AtEnd() const { return at_ == count_; }
  bool Overrun() const { return overrun_; }

 private:
  const std::uint16_t* words_;
  std::size_t count_;
  std::size_t at_ = 0;
  bool overrun_ = false;
};

std::string Uppercase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Each dialog the program runs is a resource of its file, field for field the template of the
// tables that the Linux backend builds its windows from (the texts are compared on the live
// windows too).
TEST(Resources, DialogResourcesAreTheTemplatesOfTheTables) {
  HMODULE module = GetModuleHandleA(nullptr);
  for (UINT id : {IDD_ABOUTBOX, IDD_QM520FIRMWAREUPDATE_DIALOG, IDD_HELP}) {
    SCOPED_TRACE("dialog " + std::to_string(id));
    const AfxDialogTemplate* expected = AfxFindDialogTemplate(id);
    ASSERT_NE(expected, nullptr);
    HRSRC resource = FindResourceA(module, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(5));  // RT_DIALOG
    ASSERT_NE(resource, nullptr);
    TemplateReader in(static_cast<const std::uint16_t*>(LockResource(LoadResource(module, resource))),
                      SizeofResource(module, resource) / 2);
    EXPECT_EQ(in.Word(), 1) << "version";
    EXPECT_EQ(in.Word(), 0xFFFF) << "an extended template";
    EXPECT_EQ(in.Dword(), 0u) << "help id";
    EXPECT_EQ(in.Dword(), expected->exStyle);
    EXPECT_EQ(in.Dword(), expected->style);
    const std::size_t itemCount = in.Word();
    ASSERT_EQ(itemCount, expected->items.size());
    EXPECT_EQ(in.Short(), expected->x);
    EXPECT_EQ(in.Short(), expected->y);
    EXPECT_EQ(in.Short(), expected->cx);
    EXPECT_EQ(in.Short(), expected->cy);
    EXPECT_EQ(in.NameOrOrdinal(), expected->menuId ? "#" + std::to_string(expected->menuId) : "");
    EXPECT_EQ(in.NameOrOrdinal(), "") << "the dialog manager's own window class";
    EXPECT_EQ(in.String(), expected->caption);
    if (expected->style & DS_SETFONT) {
      EXPECT_EQ(in.Word(), expected->fontPointSize);
      EXPECT_EQ(in.Word(), 0) << "weight";
      EXPECT_EQ(in.Word(), 1 << 8) << "not italic, the default character set";
      EXPECT_EQ(in.String(), expected->fontFace);
    }
    for (const AfxDialogItem& item : expected->items) {
      SCOPED_TRACE("control " + std::to_string(item.id));
      in.AlignToDword();
      EXPECT_EQ(in.Dword(), 0u) << "help id";
      EXPECT_EQ(in.Dword(), 0u) << "extended style";
      EXPECT_EQ(in.Dword(), item.style);
      EXPECT_EQ(in.Short(), item.x);
      EXPECT_EQ(in.Short(), item.y);
      EXPECT_EQ(in.Short(), item.cx);
      EXPECT_EQ(in.Short(), item.cy);
      EXPECT_EQ(static_cast<int>(in.Dword()), item.id);
      // Class names are case-blind; the resource compiler writes them in capitals.
      const std::string windowClass = Uppercase(in.NameOrOrdinal());
      const std::string title = in.NameOrOrdinal();
      switch (item.kind) {
        case AfxControlKind::PushButton:
          EXPECT_EQ(windowClass, "#128");
          EXPECT_EQ(title, item.text);
          break;
        case AfxControlKind::Static:
          EXPECT_EQ(windowClass, "#130");
          EXPECT_EQ(title, item.text);
          break;
        case AfxControlKind::StaticIcon:
          EXPECT_EQ(windowClass, "#130");
          EXPECT_EQ(title, "#" + std::to_string(item.iconId)) << "the icon resource by number";
          break;
        case AfxControlKind::ProgressBar:
          EXPECT_EQ(windowClass, "MSCTLS_PROGRESS32");
          EXPECT_EQ(title, item.text ? item.text : "");
          break;
      }
      EXPECT_EQ(in.Word(), 0) << "no creation data";
    }
    EXPECT_FALSE(in.Overrun());
    EXPECT_TRUE(in.AtEnd());
  }
}

// Painting while minimized draws the icon after the icon background is erased, and dragging
// the minimized window shows the window icon.

}  // namespace
}  // namespace qm520win
