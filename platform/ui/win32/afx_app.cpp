#include "platform/ui/win32/afx_app.h"

#include "platform/ui/common/afx_help_file.h"
#include "platform/ui/win32/afx_dialog.h"

namespace {
CWinApp* g_app = nullptr;
}  // namespace

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCTSTR appName) : m_hInstance(::GetModuleHandleA(nullptr)) {
  g_app = this;
  if (appName) AfxGetAppModuleState()->appTitle = appName;
}

CWinApp::~CWinApp() {
  if (g_app == this) g_app = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::Run() {
  MSG message;
  while (::GetMessageA(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageA(&message);
  }
  const int exitCode = ExitInstance();
  return exitCode ? exitCode : static_cast<int>(message.wParam);
}

int CWinApp::ExitInstance() { return 0; }

HICON CWinApp::LoadIcon(UINT resourceId) const {
  return ::LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(resourceId));
}

void CWinApp::WinHelp(DWORD data, UINT command) {
  if (m_helpFilePath.empty()) m_helpFilePath = AfxHelpFilePath();
  CWnd* main = AfxGetMainWnd();
  // Without its file the viewer has nothing to show, so it is not started on it.
  const bool haveFile = ::GetFileAttributesA(m_helpFilePath.c_str()) != INVALID_FILE_ATTRIBUTES;
  if (!haveFile || !::WinHelpA(main ? main->m_hWnd : nullptr, m_helpFilePath.c_str(), command, data)) {
    AfxMessageBox("Failed to launch help.");
  }
}

void CWinApp::OnHelp() {
  const CDialog* dialog = CDialog::GetActiveModalDialog();
  WinHelp(HID_BASE_RESOURCE + (dialog ? dialog->GetTemplateId() : 0), HELP_CONTEXT);
}

CWinApp* AfxGetApp() { return g_app; }

CWnd* AfxGetMainWnd() { return g_app ? g_app->m_pMainWnd : nullptr; }

void AfxEnableControlContainer() {}

HINSTANCE AfxGetInstanceHandle() { return g_app ? g_app->m_hInstance : ::GetModuleHandleA(nullptr); }

HINSTANCE AfxGetResourceHandle() { return AfxGetInstanceHandle(); }

int AfxWin32MessageBoxPresenter(const MessageBoxRequest& request) {
  HWND owner = nullptr;
  if (request.owner) owner = static_cast<const CWnd*>(request.owner)->m_hWnd;
  // The global box belongs to the window in front, as the framework's does.
  if (!owner) owner = ::GetActiveWindow();
  return ::MessageBoxA(owner, request.text.c_str(), request.caption.c_str(), request.type);
}

void AfxInstallWin32MessageBoxPresenter() { AfxSetMessageBoxPresenter(AfxWin32MessageBoxPresenter); }

int AfxWinMain() {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
  ::InitCommonControlsEx(&controls);
  AfxInstallWin32MessageBoxPresenter();
  CWinApp* app = AfxGetApp();
  if (!app) return 1;
  const int code = app->InitInstance() ? app->Run() : app->ExitInstance();
  app->m_pMainWnd = nullptr;
  return code;
}
