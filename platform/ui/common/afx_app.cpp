// The application object's members that need no toolkit.
#include "platform/ui/common/afx_app.h"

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
  // Cleared only while it still points here, so destroying an object that a later one replaced
  // leaves the later one registered.
  if (g_app == this) g_app = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::ExitInstance() { return 0; }

CWinApp* AfxGetApp() { return g_app; }

CWnd* AfxGetMainWnd() { return g_app ? g_app->m_pMainWnd : nullptr; }

void AfxEnableControlContainer() {}

int AfxRunApplication() {
  CWinApp* app = AfxGetApp();
  if (!app) return 1;
  // When InitInstance returns FALSE, Run is skipped and ExitInstance supplies the exit code.
  const int code = app->InitInstance() ? app->Run() : app->ExitInstance();
  // From here AfxGetMainWnd returns null, so shutdown code cannot reach a window that may be gone.
  app->m_pMainWnd = nullptr;
  return code;
}
