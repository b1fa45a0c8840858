// CWinApp: the one application object of a program, a global constructed before main. The
// framework's main creates the Qt application, installs the Qt message-box presenter and calls
// InitInstance; Run is entered only when InitInstance returns TRUE.
#pragma once

#include <string>

#include "platform/ui/common/afx_msgmap.h"
#include "platform/ui/qt/afx_wnd.h"

class CWinApp : public CCmdTarget {
 public:
  // appName null: the title is the program file's name without its extension.
  explicit CWinApp(LPCTSTR appName = nullptr);
  ~CWinApp() override;

  virtual BOOL InitInstance();
  virtual int Run();
  virtual int ExitInstance();

  HICON LoadIcon(UINT resourceId) const;
  // 3-D controls and the control container are what Qt widgets always are.
  BOOL Enable3dControlsStatic() { return TRUE; }

  // Asks the help viewer for a topic of the program's help file (its path with ".HLP").
  // Linux has no such viewer, so this reports "Failed to launch help.".
  virtual void WinHelp(DWORD data, UINT command = HELP_CONTEXT);
  // The Help command's handler: the topic of the dialog that has the focus.
  void OnHelp();

  const std::string& GetHelpFilePath() const { return m_helpFilePath; }

  CWnd* m_pMainWnd = nullptr;

  DECLARE_MESSAGE_MAP()

 private:
  std::string m_helpFilePath;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
void AfxEnableControlContainer();

// Shows boxes through Qt message boxes (installed by the framework's main).
void AfxInstallQtMessageBoxPresenter();
int AfxQtMessageBoxPresenter(const MessageBoxRequest& request);

// The framework's program entry: what main() of a program built on it runs.
int AfxWinMain(int argc, char* argv[]);
