// The dialog over the dialog manager: DialogBoxParam over the program's dialog resource, which
// the resource compiler made from the resource script generated from the program's tables. The
// dialog procedure finds the object for its window and hands the messages to the object's
// message table.
#include <algorithm>

#include "platform/ui/common/afx_app.h"
#include "platform/ui/common/afx_backend.h"
#include "platform/ui/common/afx_dialog.h"
#include "platform/ui/core/afx_exception.h"
#include "platform/ui/win32/afx_win32.h"

// The dialog manager keeps a running dialog's state itself.
struct CDialog::Private {};

// The dialog procedure's access to the dialog object.
struct AfxBackend {
  static INT_PTR HandleDialogMessage(CDialog& dialog, UINT message, WPARAM wParam, LPARAM lParam);
  static INT_PTR HandleInitDialog(CDialog& dialog);
};

namespace {
// The dialog whose window the dialog manager is creating on this thread: the procedure binds
// it at the first message it gets (Wine sends WM_SETFONT before WM_INITDIALOG).
thread_local CDialog* t_dialogBeingCreated = nullptr;

bool ModifierKeyDown() {
  return (::GetKeyState(VK_SHIFT) | ::GetKeyState(VK_CONTROL) | ::GetKeyState(VK_MENU)) & 0x8000;
}

void CenterOverOwner(HWND hwnd) {
  RECT window;
  ::GetWindowRect(hwnd, &window);
  RECT area;
  ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
  RECT over = area;
  HWND owner = ::GetWindow(hwnd, GW_OWNER);
  if (owner && ::IsWindowVisible(owner) && !::IsIconic(owner)) ::GetWindowRect(owner, &over);
  const long width = window.right - window.left;
  const long height = window.bottom - window.top;
  long left = over.left + (over.right - over.left - width) / 2;
  long top = over.top + (over.bottom - over.top - height) / 2;
  // Kept inside the work area, as a centred window is.
  left = std::clamp(left, area.left, std::max(area.left, area.right - width));
  top = std::clamp(top, area.top, std::max(area.top, area.bottom - height));
  ::SetWindowPos(hwnd, nullptr, static_cast<int>(left), static_cast<int>(top), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CALLBACK DialogProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* dialog = reinterpret_cast<CDialog*>(::GetWindowLongPtrA(hwnd, DWLP_USER));
  if (!dialog) {
    dialog = t_dialogBeingCreated;
    if (!dialog) return FALSE;
    t_dialogBeingCreated = nullptr;
    ::SetWindowLongPtrA(hwnd, DWLP_USER, reinterpret_cast<LONG_PTR>(dialog));
    dialog->Attach(hwnd);
  }
  return AfxBackend::HandleDialogMessage(*dialog, message, wParam, lParam);
}

}  // namespace

CDialog::CDialog(UINT templateId, CWnd* parent) : m_pParentWnd(parent), m_templateId(templateId) {}

CDialog::~CDialog() = default;

INT_PTR CDialog::DoModal() {
  if (m_hWnd) return -1;

  // Without a parent the owner is the application's main window, unless this is it.
  CWnd* ownerWnd = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd();
  HWND owner = ownerWnd && ownerWnd != this ? ownerWnd->m_hWnd : nullptr;
  if (owner) owner = ::GetAncestor(owner, GA_ROOT);

  AfxPushModalDialog(this);
  t_dialogBeingCreated = this;
  // -1 when the program has no such dialog resource.
  const INT_PTR result = ::DialogBoxParamA(AfxGetResourceHandle(), MAKEINTRESOURCEA(m_templateId), owner,
                                           DialogProcedure, reinterpret_cast<LPARAM>(this));
  t_dialogBeingCreated = nullptr;
  AfxPopModalDialog(this);
  Detach();
  return result;
}

void CDialog::EndDialog(int result) {
  if (m_hWnd) ::EndDialog(m_hWnd, result);
}

INT_PTR AfxBackend::HandleInitDialog(CDialog& dialog) {
  HWND hwnd = dialog.m_hWnd;
  AfxLayOutDialogForDpi(hwnd, dialog.GetTemplateId());
  RECT before;
  ::GetWindowRect(hwnd, &before);
  const BOOL focusFirst = dialog.OnInitDialog();
  RECT after;
  // A dialog that placed itself stays where it is.
  if (::IsWindow(hwnd) && ::GetWindowRect(hwnd, &after) && std::equal(&before.left, &before.bottom + 1, &after.left)) {
    CenterOverOwner(hwnd);
  }
  return focusFirst;
}

INT_PTR AfxBackend::HandleDialogMessage(CDialog& dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  try {
    switch (message) {
      case WM_INITDIALOG:
        return HandleInitDialog(dialog);
      case WM_HELP:
        // F1 without Shift, Ctrl or Alt is the framework's Help command.
        if (!ModifierKeyDown()) dialog.OnCmdMsg(ID_HELP);
        ::SetWindowLongPtrA(dialog.m_hWnd, DWLP_MSGRESULT, TRUE);
        return TRUE;
      case WM_NCDESTROY:
        dialog.Detach();
        AfxForgetWindows([](HWND hwnd) { return !::IsWindow(hwnd); });
        return FALSE;
      default:
        break;
    }
    LRESULT result = 0;
    if (!dialog.OnWndMsg(message, wParam, lParam, &result)) return FALSE;
    // This one's result is the procedure's own return value, not DWLP_MSGRESULT.
    if (message == WM_QUERYDRAGICON) return static_cast<INT_PTR>(result);
    ::SetWindowLongPtrA(dialog.m_hWnd, DWLP_MSGRESULT, result);
    return TRUE;
  } catch (const CFileException& error) {
    // The framework's default handler: the command ends here and the error is reported.
    AfxMessageBox(error.GetErrorMessage().c_str(), MB_ICONSTOP);
    return message == WM_INITDIALOG;
  }
}
