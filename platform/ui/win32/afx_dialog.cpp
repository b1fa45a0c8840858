#include "platform/ui/win32/afx_dialog.h"

#include <algorithm>
#include <vector>

#include "platform/ui/common/afx_resources.h"
#include "platform/ui/core/afx_exception.h"
#include "platform/ui/win32/afx_app.h"
#include "platform/ui/win32/afx_dialog_template.h"
#include "platform/ui/win32/afx_menu.h"

namespace {
// The dialog whose window the dialog manager is creating on this thread: the procedure binds
// it at the first message it gets (Wine sends WM_SETFONT before WM_INITDIALOG).
thread_local CDialog* t_dialogBeingCreated = nullptr;
thread_local std::vector<CDialog*> t_modalDialogs;

bool ModifierKeyDown() {
  return (::GetKeyState(VK_SHIFT) | ::GetKeyState(VK_CONTROL) | ::GetKeyState(VK_MENU)) & 0x8000;
}
}  // namespace

BEGIN_MESSAGE_MAP(CDialog, CWnd)
  ON_COMMAND(IDOK, &CDialog::OnOK)
  ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

void DDX_Control(CDataExchange* exchange, int id, CWnd& control) {
  if (!exchange || !exchange->m_pDlgWnd || !exchange->m_pDlgWnd->m_hWnd) return;
  HWND item = ::GetDlgItem(exchange->m_pDlgWnd->m_hWnd, id);
  if (item && control.m_hWnd != item) control.Attach(item);
}

CDialog::CDialog(UINT templateId, CWnd* parent) : m_pParentWnd(parent), m_templateId(templateId) {}

CDialog::~CDialog() = default;

CMenu* CDialog::GetMenu() const { return m_hWnd ? CMenu::FromHandle(::GetMenu(m_hWnd)) : nullptr; }

CDialog* CDialog::GetActiveModalDialog() { return t_modalDialogs.empty() ? nullptr : t_modalDialogs.back(); }

INT_PTR CDialog::DoModal() {
  const AfxDialogTemplate* dialogTemplate = AfxFindDialogTemplate(m_templateId);
  if (!dialogTemplate || m_hWnd) return -1;
  const std::vector<std::uint16_t> image = AfxEncodeDialogTemplate(*dialogTemplate);

  // Without a parent the owner is the application's main window, unless this is it.
  CWnd* ownerWnd = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd();
  HWND owner = ownerWnd && ownerWnd != this ? ownerWnd->m_hWnd : nullptr;
  if (owner) owner = ::GetAncestor(owner, GA_ROOT);

  t_modalDialogs.push_back(this);
  t_dialogBeingCreated = this;
  const INT_PTR result =
      ::DialogBoxIndirectParamA(AfxGetInstanceHandle(), reinterpret_cast<LPCDLGTEMPLATEA>(image.data()), owner,
                                AfxDialogProc, reinterpret_cast<LPARAM>(this));
  t_dialogBeingCreated = nullptr;
  t_modalDialogs.erase(std::remove(t_modalDialogs.begin(), t_modalDialogs.end(), this), t_modalDialogs.end());
  Detach();
  return result;
}

void CDialog::EndDialog(int result) {
  if (m_hWnd) ::EndDialog(m_hWnd, result);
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

int CDialog::GetDefaultId() const {
  if (!m_hWnd) return IDOK;
  const LRESULT found = ::SendMessageA(m_hWnd, DM_GETDEFID, 0, 0);
  return HIWORD(found) == DC_HASDEFID ? LOWORD(found) : IDOK;
}

void CDialog::CenterOverOwner() {
  RECT window;
  ::GetWindowRect(m_hWnd, &window);
  RECT area;
  ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
  RECT over = area;
  HWND owner = ::GetWindow(m_hWnd, GW_OWNER);
  if (owner && ::IsWindowVisible(owner) && !::IsIconic(owner)) ::GetWindowRect(owner, &over);
  const long width = window.right - window.left;
  const long height = window.bottom - window.top;
  long left = over.left + (over.right - over.left - width) / 2;
  long top = over.top + (over.bottom - over.top - height) / 2;
  // Kept inside the work area, as a centred window is.
  left = std::clamp(left, area.left, std::max(area.left, area.right - width));
  top = std::clamp(top, area.top, std::max(area.top, area.bottom - height));
  ::SetWindowPos(m_hWnd, nullptr, static_cast<int>(left), static_cast<int>(top), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CDialog::HandleInitDialog() {
  RECT before;
  ::GetWindowRect(m_hWnd, &before);
  const BOOL focusFirst = OnInitDialog();
  RECT after;
  // A dialog that placed itself stays where it is.
  if (::IsWindow(m_hWnd) && ::GetWindowRect(m_hWnd, &after) && std::equal(&before.left, &before.bottom + 1, &after.left)) {
    CenterOverOwner();
  }
  return focusFirst;
}

INT_PTR CDialog::HandleDialogMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  try {
    switch (message) {
      case WM_INITDIALOG:
        return HandleInitDialog();
      case WM_HELP:
        // F1 without Shift, Ctrl or Alt is the framework's Help command.
        if (!ModifierKeyDown()) OnCmdMsg(ID_HELP);
        ::SetWindowLongPtrA(m_hWnd, DWLP_MSGRESULT, TRUE);
        return TRUE;
      case WM_NCDESTROY:
        Detach();
        AfxForgetDestroyedWindows();
        return FALSE;
      default:
        break;
    }
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result)) return FALSE;
    // This one's result is the procedure's own return value, not DWLP_MSGRESULT.
    if (message == WM_QUERYDRAGICON) return static_cast<INT_PTR>(result);
    ::SetWindowLongPtrA(m_hWnd, DWLP_MSGRESULT, result);
    return TRUE;
  } catch (const CFileException& error) {
    // The framework's default handler: the command ends here and the error is reported.
    AfxMessageBox(error.GetErrorMessage().c_str(), MB_ICONSTOP);
    return message == WM_INITDIALOG;
  }
}

INT_PTR CALLBACK AfxDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* dialog = reinterpret_cast<CDialog*>(::GetWindowLongPtrA(hwnd, DWLP_USER));
  if (!dialog) {
    dialog = t_dialogBeingCreated;
    if (!dialog) return FALSE;
    t_dialogBeingCreated = nullptr;
    ::SetWindowLongPtrA(hwnd, DWLP_USER, reinterpret_cast<LONG_PTR>(dialog));
    dialog->Attach(hwnd);
  }
  return dialog->HandleDialogMessage(message, wParam, lParam);
}
