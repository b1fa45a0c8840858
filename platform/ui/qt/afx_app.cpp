// The application over Qt: the event loop, icons from the tables, no help viewer, and the
// program entry that brings Qt up.
#include <QApplication>
#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/ui/common/afx_app.h"
#include "platform/ui/common/afx_help_file.h"
#include "platform/ui/common/afx_resources.h"
#include "platform/ui/common/afx_versioninfo.h"
#include "platform/ui/qt/afx_display_guard.h"
#include "platform/ui/qt/afx_icon.h"
#include "platform/ui/qt/afx_modal_loop.h"
#include "platform/ui/qt/afx_qt.h"

int CWinApp::Run() {
  AfxSetMainLoopRunning(true);
  const int code = QApplication::exec();
  AfxSetMainLoopRunning(false);
  const int exitCode = ExitInstance();
  return exitCode ? exitCode : code;
}

HICON CWinApp::LoadIcon(UINT resourceId) const { return AfxLoadIconResource(resourceId); }

void CWinApp::WinHelp(DWORD, UINT) {
  if (m_helpFilePath.empty()) m_helpFilePath = AfxHelpFilePath();
  // There is no help viewer to start.
  AfxMessageBox("Failed to launch help.");
}

static void PrintVersionInfo() {
  for (const std::string& entry : AfxReadVersionInfo()) {
    const auto equals = entry.find('=');
    if (equals == std::string::npos) std::printf("%s\n", entry.c_str());
    else std::printf("%s: %s\n", entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str());
  }
}

int AfxWinMain(int argc, char* argv[]) {
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    PrintVersionInfo();
    return 0;
  }
  std::optional<DisplayGuard> displayGuard(std::in_place, AfxGetAppModuleState()->appTitle);
  QApplication qtApplication(argc, argv);
  displayGuard.reset();
  // A message box that is the only window (one shown before the main dialog, say) must not
  // end the program when it closes.
  QApplication::setQuitOnLastWindowClosed(false);
  AfxInstallQtMessageBoxPresenter();
  return AfxRunApplication();
}
