// The window tests' entry: the common controls and the framework's boxes set up as the
// program's own entry sets them up.
#include <gtest/gtest.h>

#include "platform/ui/win32/afx_win32.h"

int main(int argc, char** argv) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  AfxInstallWin32MessageBoxPresenter();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
