#include "updater/Qm520FirmwareUpdateDlg.h"

#include <cstdio>
#include <memory>

#include "qmusb/qmusb.h"
#include "updater/Help.h"
#include "updater/transfer/firmware_transfer.h"

CAboutDlg::CAboutDlg() : CDialog(CAboutDlg::IDD) {}

BEGIN_MESSAGE_MAP(CQm520FirmwareUpdateDlg, CDialog)
  ON_WM_SYSCOMMAND()
  ON_WM_PAINT()
  ON_WM_QUERYDRAGICON()
  ON_BN_CLICKED(IDC_UPDATE, &CQm520FirmwareUpdateDlg::OnUpdate)
  ON_COMMAND(ID_HELP_ABOUT, &CQm520FirmwareUpdateDlg::OnAbout)
  ON_COMMAND(ID_FILE_EXIT, &CQm520FirmwareUpdateDlg::OnExit)
  ON_COMMAND(ID_ACTION_CHECKDEVICE, &CQm520FirmwareUpdateDlg::OnCheckDevice)
  ON_COMMAND(ID_ACTION_UPDATE, &CQm520FirmwareUpdateDlg::OnUpdate)
  ON_COMMAND(ID_HELP_HELP, &CQm520FirmwareUpdateDlg::OnShowHelp)
END_MESSAGE_MAP()

CQm520FirmwareUpdateDlg::CQm520FirmwareUpdateDlg(CWnd* parent)
    : CDialog(CQm520FirmwareUpdateDlg::IDD, parent), m_view(*this, m_progress) {
  m_hIcon = AfxGetApp()->LoadIcon(IDR_MAINFRAME);
}

void CQm520FirmwareUpdateDlg::DoDataExchange(CDataExchange* exchange) {
  CDialog::DoDataExchange(exchange);
  DDX_Control(exchange, IDC_PROGRESS1, m_progress);
}

BOOL CQm520FirmwareUpdateDlg::OnInitDialog() {
  CDialog::OnInitDialog();

  // The About item of the window menu; its command keeps the low four bits clear, as system
  // commands must.
  if (CMenu* systemMenu = GetSystemMenu(FALSE)) {
    const std::string aboutMenu = AfxLoadString(IDS_ABOUTBOX);
    if (!aboutMenu.empty()) {
      systemMenu->AppendMenu(MF_SEPARATOR);
      systemMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, aboutMenu.c_str());
    }
  }

  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);

  // Pixels at 96 DPI, scaled to the screen's: the dialog is system-DPI aware, so a fixed
  // rectangle would cut the heading off at 150 %.
  m_vendorName.Create("Vantrel, LLC.", WS_CHILD | WS_VISIBLE, AfxScaledToDpi(CRect(25, 25, 200, 40)), this,
                      IDC_VENDOR_NAME);

  ShowFirmwareVersion();
  SetDlgItemText(IDC_STATUS, "Click Update to Continue");

  // The focus goes to the first tab stop, the Cancel button.
  return TRUE;
}

void CQm520FirmwareUpdateDlg::ShowFirmwareVersion() {
  const auto info = std::make_unique<int16_t[]>(8);
  if (qmQuery(info.get()) != 0) {
    SetDlgItemText(IDC_FIRMWARE_VERSION, "Device not detected");
  } else {
    char text[64];
    std::snprintf(text, sizeof text, "Firmware Version: %u.%u Detected", static_cast<unsigned>(info[6]),
                  static_cast<unsigned>(info[7]));
    SetDlgItemText(IDC_FIRMWARE_VERSION, text);
  }
}

void CQm520FirmwareUpdateDlg::OnSysCommand(UINT id, LPARAM lParam) {
  if ((id & 0xFFF0) == IDM_ABOUTBOX) {
    CAboutDlg dlgAbout;
    dlgAbout.DoModal();
  } else {
    CDialog::OnSysCommand(id, lParam);
  }
}

// Draws the icon when the window is minimized. On Linux the window manager draws a minimized
// window's icon from the window icon and never asks the program to paint it, so the minimized
// branch runs only where a platform paints minimized windows itself.
void CQm520FirmwareUpdateDlg::OnPaint() {
  if (IsIconic()) {
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);

    const int cxIcon = GetSystemMetrics(SM_CXICON);
    const int cyIcon = GetSystemMetrics(SM_CYICON);
    CRect rect;
    GetClientRect(&rect);
    const int x = (rect.Width() - cxIcon + 1) / 2;
    const int y = (rect.Height() - cyIcon + 1) / 2;
    dc.DrawIcon(x, y, m_hIcon);
  } else {
    CDialog::OnPaint();
  }
}

// The cursor while the minimized window is dragged. Qt has no such request (the window manager
// drags windows), so the framework delivers it only when asked directly.
HCURSOR CQm520FirmwareUpdateDlg::OnQueryDragIcon() { return m_hIcon; }

// The update sequence over this dialog's own passes.
void CQm520FirmwareUpdateDlg::OnUpdate() {
  RunUpdateSequence(GetUpdateView(),
                    {[this] { DownloadVendAx(); }, [this] { WriteEeprom(); }, [this] { VerifyEeprom(); }});
}

void CQm520FirmwareUpdateDlg::DownloadVendAx() { ::DownloadVendAx(GetUpdateView()); }

void CQm520FirmwareUpdateDlg::WriteEeprom() { ::WriteEeprom(GetUpdateView()); }

void CQm520FirmwareUpdateDlg::VerifyEeprom() { ::VerifyEeprom(GetUpdateView()); }

void CQm520FirmwareUpdateDlg::OnAbout() {
  CAboutDlg dlgAbout;
  dlgAbout.DoModal();
}

void CQm520FirmwareUpdateDlg::OnExit() { PostMessage(WM_QUIT, 0, 0); }

void CQm520FirmwareUpdateDlg::OnCheckDevice() {
  ShowFirmwareVersion();
  std::string version;
  GetDlgItemText(IDC_FIRMWARE_VERSION, version);
  MessageBox(version.c_str(), "QM520-USB", MB_OK);
}

void CQm520FirmwareUpdateDlg::OnShowHelp() {
  CHelpDlg dlgHelp;
  dlgHelp.DoModal();
}
