// CWinApp: the one application object of a program, a global constructed before the
// framework's entry runs. The entry (platform/ui/<backend>/afx_main.cpp) prepares the toolkit
// and calls InitInstance; Run's message loop is entered only when InitInstance returns TRUE.
#pragma once

#include <string>

#include "platform/ui/common/afx_handles.h"
#include "platform/ui/common/afx_msgmap.h"

class CWnd;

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
  // The toolkits draw their controls in 3-D themselves.
  BOOL Enable3dControlsStatic() { return TRUE; }

  // Asks the help viewer for a topic of the program's help file (its path with ".HLP"); when
  // no viewer can be started on it, reports "Failed to launch help.". Linux has no such viewer.
  virtual void WinHelp(DWORD data, UINT command = HELP_CONTEXT);
  // The Help command's handler: the topic of the dialog that has the focus.
  void OnHelp();

  const std::string& GetHelpFilePath() const { return m_helpFilePath; }

  CWnd* m_pMainWnd = nullptr;

  DECLARE_MESSAGE_MAP()

 protected:
  std::string m_helpFilePath;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
void AfxEnableControlContainer();

// What the backends' entries run once the toolkit is ready: InitInstance, then Run or
// ExitInstance; the program's exit code.
int AfxRunApplication();
