#include "platform/ui/qt/afx_app.h"

#include <QApplication>
#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/ui/common/afx_help_file.h"
#include "platform/ui/common/afx_resources.h"
#include "platform/ui/common/afx_versioninfo.h"
#include "platform/ui/qt/afx_dialog.h"
#include "platform/ui/qt/afx_display_guard.h"
#include "platform/ui/qt/afx_icon.h"
#include "platform/ui/qt/afx_modal_loop.h"

namespace {
CWinApp* g_app = nullptr;
}  // namespace

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCTSTR appName) {
  g_app = this;
  if (appName) AfxGetAppModuleState()->appTitle = appName;
}

CWinApp::~CWinApp() {
  if (g_app == this) g_app = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::Run() {
  AfxSetMainLoopRunning(true);
  const int code = QApplication::exec();
  AfxSetMainLoopRunning(false);
  const int exitCode = ExitInstance();
  return exitCode ? exitCode : code;
}

int CWinApp::ExitInstance() { return 0; }

HICON CWinApp::LoadIcon(UINT resourceId) const { return AfxLoadIconResource(resourceId); }

void CWinApp::WinHelp(DWORD, UINT) {
  if (m_helpFilePath.empty()) m_helpFilePath = AfxHelpFilePath();
  // There is no help viewer to start.
  AfxMessageBox("Failed to launch help.");
}

void CWinApp::OnHelp() {
  const CDialog* dialog = CDialog::GetActiveModalDialog();
  WinHelp(HID_BASE_RESOURCE + (dialog ? dialog->GetTemplateId() : 0), HELP_CONTEXT);
}

CWinApp* AfxGetApp() { return g_app; }

CWnd* AfxGetMainWnd() { return g_app ? g_app->m_pMainWnd : nullptr; }

void AfxEnableControlContainer() {}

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
  CWinApp* app = AfxGetApp();
  if (!app) return 1;
  const int code = app->InitInstance() ? app->Run() : app->ExitInstance();
  app->m_pMainWnd = nullptr;
  return code;
}
