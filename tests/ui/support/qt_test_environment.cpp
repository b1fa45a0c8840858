#include "tests/ui/support/qt_test_environment.h"

#include <cstdlib>
#include <string>

void PrepareQtTestEnvironment() {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("QTEST_FUNCTION_TIMEOUT", "60000", 0);
  if (!std::getenv("XDG_RUNTIME_DIR")) {
    // mkdtemp makes the folder with mode 0700, as Qt wants its runtime folder.
    static std::string folder = "/tmp/qm520-ui-test-XXXXXX";
    if (mkdtemp(folder.data())) setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
  }
}
