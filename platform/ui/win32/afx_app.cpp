// The application over Win32: the message loop, icons and the help viewer from the program's
// resources, the box presenter and the program entry.
#include "platform/paths/utf8_paths.h"
#include "platform/ui/common/afx_app.h"
#include "platform/ui/common/afx_help_file.h"
#include "platform/ui/common/afx_wnd.h"
#include "platform/ui/win32/afx_win32.h"

int CWinApp::Run() {
  MSG message;
  while (::GetMessageA(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageA(&message);
  }
  const int exitCode = ExitInstance();
  return exitCode ? exitCode : static_cast<int>(message.wParam);
}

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

HINSTANCE AfxGetInstanceHandle() { return ::GetModuleHandleA(nullptr); }

HINSTANCE AfxGetResourceHandle() { return AfxGetInstanceHandle(); }

int AfxWin32MessageBoxPresenter(const MessageBoxRequest& request) {
  HWND owner = nullptr;
  if (request.owner) owner = static_cast<const CWnd*>(request.owner)->m_hWnd;
  // The global box belongs to the window in front, as the framework's does.
  if (!owner) owner = ::GetActiveWindow();
  // The texts are UTF-8 (a path may be in any script); MessageBoxA shows the code page's.
  return ::MessageBoxA(owner, qmpaths::AnsiFromUtf8(request.text).c_str(), qmpaths::AnsiFromUtf8(request.caption).c_str(),
                       request.type);
}

void AfxInstallWin32MessageBoxPresenter() { AfxSetMessageBoxPresenter(AfxWin32MessageBoxPresenter); }

int AfxWinMain() {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
  ::InitCommonControlsEx(&controls);
  AfxInstallWin32MessageBoxPresenter();
  return AfxRunApplication();
}
