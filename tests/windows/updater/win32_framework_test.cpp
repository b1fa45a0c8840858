// The Win32 backend's own rules, with a dialog class of the test's own over the About box's
// template (the dialog manager runs the program's dialog resources): a file error thrown out of
// a command handler ends that command and is reported in a stop box, the dialog goes on; a
// template that the program does not hold runs no dialog.
#include <gtest/gtest.h>

#include "platform/ui/afxwin.h"
#include "tests/windows/updater/updater_window_fixture.h"

namespace qm520win {
namespace {

constexpr UINT kMissingDialogId = 9001;
constexpr UINT kThrowCommand = 9100;

class ThrowingDialog : public CDialog {
 public:
  ThrowingDialog() : CDialog(IDD_ABOUTBOX) {}

 protected:
  void OnThrow() { throw CFileException(CFileException::hardIO, "C:\\files\\QM520I2.iic"); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ThrowingDialog, CDialog)
  ON_COMMAND(kThrowCommand, &ThrowingDialog::OnThrow)
END_MESSAGE_MAP()

TEST(Win32Framework, FileErrorOutOfAHandlerIsReportedInAStopBoxAndTheDialogGoesOn) {
  ThrowingDialog dialog;
  INT_PTR result = 0;
  WindowDriver driver;
  driver.Then([](const FrontWindow& window) { PostCommand(window.hwnd, kThrowCommand); })
      .Then([](const FrontWindow& box) { PressButton(box.hwnd, IDOK); })
      .Then([](const FrontWindow& window) { PressButton(window.hwnd, IDOK); });
  EXPECT_TRUE(driver.Run([&] { result = dialog.DoModal(); }));
  EXPECT_EQ(result, IDOK);
  ASSERT_EQ(driver.Seen().size(), 2u);
  const FrontWindow& box = driver.Seen()[1];
  EXPECT_EQ(box.kind, FrontWindow::Kind::Box);
  EXPECT_EQ(box.text, "A hardware I/O error was reported while accessing C:\\files\\QM520I2.iic.");
  EXPECT_EQ(box.caption, kAppTitle);
  EXPECT_EQ(box.icon, BoxIcon::Error);
}

TEST(Win32Framework, MissingTemplateRunsNoDialog) {
  ASSERT_EQ(FindResourceA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kMissingDialogId), MAKEINTRESOURCEA(5)), nullptr);
  CDialog dialog(kMissingDialogId);
  WindowDriver driver;
  INT_PTR result = 0;
  EXPECT_TRUE(driver.Run([&] { result = dialog.DoModal(); }, 5000));
  EXPECT_EQ(result, -1);
  EXPECT_TRUE(driver.Seen().empty());
}

}  // namespace
}  // namespace qm520win
