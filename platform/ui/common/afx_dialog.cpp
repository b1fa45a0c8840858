// The dialog's members that need no toolkit: its table, data exchange, the OK and Cancel
// defaults, command routing and the modal dialogs of the thread.
#include "platform/ui/common/afx_dialog.h"

#include <algorithm>
#include <vector>

#include "platform/ui/common/afx_app.h"
#include "platform/ui/common/afx_backend.h"

namespace {
thread_local std::vector<CDialog*> t_modalDialogs;
}  // namespace

BEGIN_MESSAGE_MAP(CDialog, CWnd)
  ON_COMMAND(IDOK, &CDialog::OnOK)
  ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

void AfxPushModalDialog(CDialog* dialog) { t_modalDialogs.push_back(dialog); }

void AfxPopModalDialog(CDialog* dialog) {
  t_modalDialogs.erase(std::remove(t_modalDialogs.begin(), t_modalDialogs.end(), dialog), t_modalDialogs.end());
}

CDialog* CDialog::GetActiveModalDialog() { return t_modalDialogs.empty() ? nullptr : t_modalDialogs.back(); }

void DDX_Control(CDataExchange* exchange, int id, CWnd& control) {
  if (!exchange || !exchange->m_pDlgWnd) return;
  CWnd* item = exchange->m_pDlgWnd->GetDlgItem(id);
  if (item && control.m_hWnd != item->m_hWnd) control.Attach(item->m_hWnd);
}

BOOL CDialog::UpdateData(BOOL saveAndValidate) {
  CDataExchange exchange(this, saveAndValidate);
  DoDataExchange(&exchange);
  return TRUE;
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

void CDialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::OnCmdMsg(UINT id) {
  if (CWnd::OnCmdMsg(id)) return TRUE;
  // What the dialog does not handle goes to the application.
  CWinApp* app = AfxGetApp();
  return app && id < 0xF000 ? app->OnCmdMsg(id) : FALSE;
}
