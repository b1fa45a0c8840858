#include "tests/windows/updater/updater_window_fixture.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "platform/ui/common/afx_resources.h"
#include "tests/windows/support/qmusb_module.h"

namespace qm520win {
namespace {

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

std::vector<long> Corners(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

}  // namespace

// The result of InitInstance comes out through the captured variable, because the driver's own
// result tells only whether the program ended in time.
BOOL RunProgram(WindowDriver& driver, DWORD deadlineMs) {
  BOOL result = TRUE;
  EXPECT_TRUE(driver.Run([&] { result = theApp.InitInstance(); }, deadlineMs)) << "the program did not end in time";
  EXPECT_TRUE(driver.AllStepsUsed());
  return result;
}

std::vector<std::uint8_t> ShippedImage() {
  std::ifstream in(ProgramFolder() + "QM520I2.iic", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int DialogLoadTransfers() {
  std::ifstream in(ProgramFolder() + "Vend_Ax.hex");
  int records = 0;
  for (std::string line; std::getline(in, line);) records += line.size() >= 9 && line[0] == ':' && line.compare(7, 2, "00") == 0;
  return records + 2;
}

std::vector<long> ChildCorners(HWND dialog, HWND child) {
  RECT rect;
  GetWindowRect(child, &rect);
  // A RECT is passed as two points, its top left and bottom right corners; the null source window
  // means screen coordinates.
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
  return Corners(rect);
}

void ExpectControlsOfTemplate(HWND dialog, UINT templateId, std::vector<int> setTexts) {
  const AfxDialogTemplate* dialogTemplate = AfxFindDialogTemplate(templateId);
  ASSERT_NE(dialogTemplate, nullptr);
  HWND child = GetWindow(dialog, GW_CHILD);
  // The dialog manager creates controls in template order, so the children are walked in step with
  // the items. An assertion that fails here leaves only this function, not the calling test.
  for (const AfxDialogItem& item : dialogTemplate->items) {
    SCOPED_TRACE(item.text ? item.text : "");
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(GetDlgCtrlID(child), item.id);
    EXPECT_EQ(ClassName(child), ClassOf(item.kind));
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(child, GWL_STYLE)), item.style);
    RECT units{item.x, item.y, item.cx, item.cy};
    MapDialogRect(dialog, &units);
    // The width and height went through MapDialogRect in the right and bottom fields, so they are
    // added to the corner afterwards. If x 10 and width 50 scale to 15 and 75 pixels, the right
    // edge is 90.
    RECT expected{units.left, units.top, units.left + units.right, units.top + units.bottom};
    if (item.kind == AfxControlKind::StaticIcon) {
      EXPECT_NE(SendMessageA(child, STM_GETICON, 0, 0), 0) << "the icon control shows icon " << item.iconId;
      // An icon control takes the size of its icon, whatever size the template gives.
      expected.right = expected.left + GetSystemMetrics(SM_CXICON);
      expected.bottom = expected.top + GetSystemMetrics(SM_CYICON);
    } else if (std::find(setTexts.begin(), setTexts.end(), item.id) == setTexts.end()) {
      // Controls listed in setTexts are left out, since the program replaces their template text
      // while running.
      EXPECT_EQ(WindowText(child), item.text);
    }
    EXPECT_EQ(ChildCorners(dialog, child), Corners(expected));
    child = GetWindow(child, GW_HWNDNEXT);
  }
}

}  // namespace qm520win
