// CWinApp: the one application object of a program, a global constructed before WinMain. The
// framework's entry initialises the common controls, routes the framework's boxes to
// MessageBoxA and calls InitInstance; Run's message loop is entered only when InitInstance
// returns TRUE.
#pragma once

#include <string>

#include "platform/ui/common/afx_msgmap.h"
#include "platform/ui/win32/afx_wnd.h"

class CWinApp : public CCmdTarget {
 public:
  // appName null: the title is the program file's name without its extension.
  explicit CWinApp(LPCTSTR appName = nullptr);
  ~CWinApp() override;

  virtual BOOL InitInstance();
  virtual int Run();
  virtual int ExitInstance();

  // An icon resource of the program at the system's icon size.
  HICON LoadIcon(UINT resourceId) const;
  // Windows draws its controls in 3-D itself.
  BOOL Enable3dControlsStatic() { return TRUE; }

  // Asks the help viewer for a topic of the program's help file (its path with ".HLP"); when
  // the viewer cannot be started on it, reports "Failed to launch help.".
  virtual void WinHelp(DWORD data, UINT command = HELP_CONTEXT);
  // The Help command's handler: the topic of the dialog that has the focus.
  void OnHelp();

  const std::string& GetHelpFilePath() const { return m_helpFilePath; }

  CWnd* m_pMainWnd = nullptr;
  HINSTANCE m_hInstance;

  DECLARE_MESSAGE_MAP()

 private:
  std::string m_helpFilePath;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
void AfxEnableControlContainer();
// The program's module, where its resources are.
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();

// Shows the framework's boxes with MessageBoxA, owned by their window, the global box by the
// window in front (installed by the framework's entry).
void AfxInstallWin32MessageBoxPresenter();
int AfxWin32MessageBoxPresenter(const MessageBoxRequest& request);

// The framework's program entry: what WinMain of a program built on it runs.
int AfxWinMain();
