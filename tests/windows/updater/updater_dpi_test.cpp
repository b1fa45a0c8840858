// The shipped updater's main dialog at the DPI the test's run set (HKCU\Control Panel\Desktop
// LogPixels, see dpi_run.sh): every control and the client area are their 96-DPI rectangles
// scaled by DPI/96 (within a pixel), and the heading "Vantrel, LLC." holds its text's extent.
// The run at 96 DPI keeps its rectangles in QM520_DPI_RECTS for the runs at other DPIs; there
// the heading is the pixel rectangle the dialog's code gives, 25,25 to 200,40.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "tests/windows/updater/double_host/double_folder.h"
#include "tests/windows/updater/program_process.h"
#include "updater/resource.h"

namespace qm520win {
namespace {

struct Layout {
  std::map<int, RECT> controls;  // by control id, in client coordinates; -1: the client area
  SIZE headingText{};            // the heading's text in the heading's own DC
  long headingEm = 0;            // its font's height without the internal leading
};

BOOL CALLBACK CollectChild(HWND child, LPARAM param) {
  auto* layout = reinterpret_cast<std::pair<HWND, Layout*>*>(param);
  RECT rect;
  GetWindowRect(child, &rect);
  MapWindowPoints(nullptr, layout->first, reinterpret_cast<POINT*>(&rect), 2);
  layout->second->controls[GetDlgCtrlID(child)] = rect;
  return TRUE;
}

Layout LayoutOf(HWND dialog) {
  Layout layout;
  std::pair<HWND, Layout*> param{dialog, &layout};
  EnumChildWindows(dialog, CollectChild, reinterpret_cast<LPARAM>(&param));
  RECT client;
  GetClientRect(dialog, &client);
  layout.controls[-1] = client;
  HWND heading = GetDlgItem(dialog, IDC_VENDOR_NAME);
  if (heading != nullptr) {
    HDC dc = GetDC(heading);
    HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageA(heading, WM_GETFONT, 0, 0));
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    GetTextExtentPoint32A(dc, "Vantrel, LLC.", 13, &layout.headingText);
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc, &metrics);
    layout.headingEm = metrics.tmHeight - metrics.tmInternalLeading;
    if (old) SelectObject(dc, old);
    ReleaseDC(heading, dc);
  }
  return layout;
}

void Save(const std::string& path, const Layout& layout) {
  std::ofstream out(path);
  for (const auto& [id, r] : layout.controls) out << id << ' ' << r.left << ' ' << r.top << ' ' << r.right << ' ' << r.bottom << '\n';
}

std::map<int, RECT> Load(const std::string& path) {
  std::map<int, RECT> controls;
  std::ifstream in(path);
  int id;
  RECT r;
  while (in >> id >> r.left >> r.top >> r.right >> r.bottom) controls[id] = r;
  return controls;
}

long Scaled(long value, int dpi) { return MulDiv(value, dpi, 96); }

TEST(UpdaterDpi, ControlsAndHeadingScaleWithTheDpi) {
  SetProcessDPIAware();  // this process reads the other's pixels as they are
  const char* wanted = std::getenv("QM520_DPI");
  const char* rectsPath = std::getenv("QM520_DPI_RECTS");
  ASSERT_NE(wanted, nullptr);
  ASSERT_NE(rectsPath, nullptr);
  const int dpi = std::atoi(wanted);
  HDC screen = GetDC(nullptr);
  const int systemDpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  ASSERT_EQ(systemDpi, dpi) << "the run did not set the system DPI";

  const DoubleFolder folder("Qm520FirmwareUpdate.exe");
  ASSERT_TRUE(folder.Ready());
  SetEnvironmentVariableA("QM520_DOUBLE_LOG", folder.LogPath().c_str());
  Layout layout;
  {
    Program program(folder.Program());
    ASSERT_TRUE(program.Started());
    HWND dialog = WaitForWindow(program.Id(), "Qm520FirmwareUpdate");
    ASSERT_NE(dialog, nullptr);
    layout = LayoutOf(dialog);
    PostMessageA(dialog, WM_CLOSE, 0, 0);
    program.WaitForExit();
  }
  SetEnvironmentVariableA("QM520_DOUBLE_LOG", nullptr);

  ASSERT_EQ(layout.controls.count(IDC_VENDOR_NAME), 1u);
  const RECT heading = layout.controls[IDC_VENDOR_NAME];
  // The heading holds its text whole (the static draws it from its top left, cut at its edges):
  // all of its width, and its font's height but the internal leading, which only accents on
  // capitals reach ("Vantrel, LLC." has none; at 96 DPI the cell of the system font is 16
  // pixels, one more than the 15 the heading has always had, and the text shows whole).
  EXPECT_GE(heading.right - heading.left, layout.headingText.cx) << "the heading's text is cut on the right";
  EXPECT_GE(heading.bottom - heading.top, layout.headingEm)
      << "the heading's text is cut at the bottom (text cell " << layout.headingText.cy << ")";

  if (dpi == 96) {
    const RECT expected{25, 25, 200, 40};
    EXPECT_TRUE(EqualRect(&heading, &expected)) << heading.left << "," << heading.top << " " << heading.right << ","
                                                << heading.bottom;
    Save(rectsPath, layout);
    return;
  }
  const std::map<int, RECT> base = Load(rectsPath);
  ASSERT_FALSE(base.empty()) << "no rectangles of the 96-DPI run in " << rectsPath;
  ASSERT_EQ(base.size(), layout.controls.size());
  for (const auto& [id, at96] : base) {
    SCOPED_TRACE("control " + std::to_string(id));
    ASSERT_EQ(layout.controls.count(id), 1u);
    const RECT& now = layout.controls[id];
    EXPECT_NEAR(now.left, Scaled(at96.left, dpi), 1);
    EXPECT_NEAR(now.top, Scaled(at96.top, dpi), 1);
    EXPECT_NEAR(now.right, Scaled(at96.right, dpi), 1);
    EXPECT_NEAR(now.bottom, Scaled(at96.bottom, dpi), 1);
  }
}

}  // namespace
}  // namespace qm520win
