#include "updater/Qm520FirmwareUpdate.h"

#include "updater/Qm520FirmwareUpdateDlg.h"

BEGIN_MESSAGE_MAP(CQm520FirmwareUpdateApp, CWinApp)
  ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

CQm520FirmwareUpdateApp::CQm520FirmwareUpdateApp() = default;

// The one application object.
CQm520FirmwareUpdateApp theApp;

BOOL CQm520FirmwareUpdateApp::InitInstance() {
  AfxEnableControlContainer();
  Enable3dControlsStatic();

  CQm520FirmwareUpdateDlg dlg;
  m_pMainWnd = &dlg;
  dlg.DoModal();
  // The dialog lived on this stack frame; nothing may reach it through the main window now.
  m_pMainWnd = nullptr;

  // The dialog has closed: end the program rather than start the message loop.
  return FALSE;
}
