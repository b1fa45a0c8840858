// The main dialog: the controller's firmware version, the version this updater installs, a
// status line and a progress bar, with the Update, Check Device, Help, About and Exit commands.
// The update passes are operations of this dialog and reach the window through its view.
#pragma once

#include "platform/ui/afxwin.h"
#include "updater/dialog_update_view.h"
#include "updater/resource.h"

class CQm520FirmwareUpdateDlg : public CDialog {
 public:
  explicit CQm520FirmwareUpdateDlg(CWnd* parent = nullptr);

  enum { IDD = IDD_QM520FIRMWAREUPDATE_DIALOG };

  // Queries the controller and shows its version, or that none answered, in control 1001.
  void ShowFirmwareVersion();

  // The update passes, run over this dialog's view; OnUpdate runs them in order.
  void DownloadVendAx();
  void WriteEeprom();
  void VerifyEeprom();
  UpdateView& GetUpdateView() { return m_view; }

  CProgressCtrl m_progress;

 protected:
  void DoDataExchange(CDataExchange* exchange) override;
  BOOL OnInitDialog() override;

  void OnSysCommand(UINT id, LPARAM lParam);
  void OnPaint();
  HCURSOR OnQueryDragIcon();
  void OnUpdate();
  void OnAbout();
  void OnExit();
  void OnCheckDevice();
  void OnShowHelp();

  HICON m_hIcon;

  DECLARE_MESSAGE_MAP()

 private:
  CStatic m_vendorName;
  DialogUpdateView m_view;
};

// The About box: icon 130, the program's name and version, the maker's notice.
class CAboutDlg : public CDialog {
 public:
  CAboutDlg();
  enum { IDD = IDD_ABOUTBOX };
};
