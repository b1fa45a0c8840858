// The window object over window handles: each member is the Win32 call on its handle.
#include "platform/ui/common/afx_backend.h"
#include "platform/ui/common/afx_menu.h"
#include "platform/ui/common/afx_wnd.h"

// Windows keeps a window's state itself.
struct CWnd::Private {};

void AfxBackendWatchWindow(HWND) {
  // The dialog procedure forgets the objects of destroyed windows when its own window goes.
}

CWnd::CWnd() = default;

CWnd::~CWnd() { Detach(); }

void CWnd::SetWindowText(LPCTSTR text) {
  if (m_hWnd) ::SetWindowTextA(m_hWnd, text ? text : "");
}

int CWnd::GetWindowText(std::string& text) const {
  text.clear();
  if (!m_hWnd) return 0;
  const int length = ::GetWindowTextLengthA(m_hWnd);
  if (length <= 0) return 0;
  text.resize(static_cast<std::size_t>(length) + 1);
  const int copied = ::GetWindowTextA(m_hWnd, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
  return static_cast<int>(text.size());
}

int CWnd::GetDlgCtrlID() const { return m_hWnd ? ::GetDlgCtrlID(m_hWnd) : 0; }

CWnd* CWnd::GetDlgItem(int id) const { return m_hWnd ? FromHandle(::GetDlgItem(m_hWnd, id)) : nullptr; }

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return m_hWnd && ::PostMessageA(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return m_hWnd ? ::SendMessageA(m_hWnd, message, wParam, lParam) : 0;
}

HICON CWnd::SetIcon(HICON icon, BOOL bigIcon) {
  return reinterpret_cast<HICON>(
      SendMessage(WM_SETICON, bigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
}

CMenu* CWnd::GetSystemMenu(BOOL revert) {
  if (!m_hWnd) return nullptr;
  return CMenu::FromHandle(::GetSystemMenu(m_hWnd, revert));
}

BOOL CWnd::IsIconic() const { return m_hWnd && ::IsIconic(m_hWnd); }

void CWnd::GetClientRect(LPRECT rect) const {
  *rect = RECT{0, 0, 0, 0};
  if (m_hWnd) ::GetClientRect(m_hWnd, rect);
}
