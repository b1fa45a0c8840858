#include "platform/ui/win32/afx_wnd.h"

#include <map>

#include "platform/ui/win32/afx_menu.h"

namespace {

// Objects bound to windows, and those made on demand for windows nobody bound. One thread
// runs the windows, as the framework's handle maps are per thread.
std::map<HWND, CWnd*>& PermanentWindows() {
  static std::map<HWND, CWnd*> windows;
  return windows;
}

std::map<HWND, std::unique_ptr<CWnd>>& TemporaryWindows() {
  static std::map<HWND, std::unique_ptr<CWnd>> windows;
  return windows;
}

}  // namespace

void AfxForgetDestroyedWindows() {
  const auto forget = [](auto& windows) {
    for (auto it = windows.begin(); it != windows.end();) {
      if (::IsWindow(it->first)) {
        ++it;
      } else {
        it->second->m_hWnd = nullptr;
        it = windows.erase(it);
      }
    }
  };
  forget(TemporaryWindows());
  forget(PermanentWindows());
}

CWnd::CWnd() = default;

CWnd::~CWnd() { Detach(); }

BOOL CWnd::Attach(HWND hwnd) {
  Detach();
  if (!hwnd) return FALSE;
  TemporaryWindows().erase(hwnd);
  m_hWnd = hwnd;
  PermanentWindows()[hwnd] = this;
  return TRUE;
}

HWND CWnd::Detach() {
  HWND hwnd = m_hWnd;
  if (hwnd) {
    auto it = PermanentWindows().find(hwnd);
    if (it != PermanentWindows().end() && it->second == this) PermanentWindows().erase(it);
  }
  m_hWnd = nullptr;
  return hwnd;
}

CWnd* CWnd::FromHandlePermanent(HWND hwnd) {
  auto it = PermanentWindows().find(hwnd);
  return it == PermanentWindows().end() ? nullptr : it->second;
}

CWnd* CWnd::FromHandle(HWND hwnd) {
  if (!hwnd) return nullptr;
  if (CWnd* bound = FromHandlePermanent(hwnd)) return bound;
  auto& temporaries = TemporaryWindows();
  if (auto it = temporaries.find(hwnd); it != temporaries.end()) return it->second.get();
  auto wnd = std::make_unique<CWnd>();
  wnd->m_hWnd = hwnd;
  return temporaries.emplace(hwnd, std::move(wnd)).first->second.get();
}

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

std::string CWnd::GetWindowText() const {
  std::string text;
  GetWindowText(text);
  return text;
}

int CWnd::GetDlgCtrlID() const { return m_hWnd ? ::GetDlgCtrlID(m_hWnd) : 0; }

CWnd* CWnd::GetDlgItem(int id) const { return m_hWnd ? FromHandle(::GetDlgItem(m_hWnd, id)) : nullptr; }

void CWnd::SetDlgItemText(int id, LPCTSTR text) {
  if (CWnd* item = GetDlgItem(id)) item->SetWindowText(text);
}

int CWnd::GetDlgItemText(int id, std::string& text) const {
  text.clear();
  if (CWnd* item = GetDlgItem(id)) return item->GetWindowText(text);
  return 0;
}

int CWnd::MessageBox(LPCTSTR text, LPCTSTR caption, UINT type) {
  const std::string shownCaption = caption ? caption : AfxGetAppModuleState()->appTitle;
  return AfxShowMessageBox({text ? text : "", shownCaption, type, this});
}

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

HICON CWnd::GetIcon(BOOL bigIcon) const {
  return m_hWnd ? reinterpret_cast<HICON>(::SendMessageA(m_hWnd, WM_GETICON, bigIcon ? ICON_BIG : ICON_SMALL, 0))
                : nullptr;
}

CMenu* CWnd::GetSystemMenu(BOOL revert) {
  if (!m_hWnd) return nullptr;
  return CMenu::FromHandle(::GetSystemMenu(m_hWnd, revert));
}

BOOL CWnd::IsIconic() const { return m_hWnd && ::IsIconic(m_hWnd); }

BOOL CWnd::IsWindowVisible() const { return m_hWnd && ::IsWindowVisible(m_hWnd); }

BOOL CWnd::IsWindowEnabled() const { return m_hWnd && ::IsWindowEnabled(m_hWnd); }

BOOL CWnd::EnableWindow(BOOL enable) { return m_hWnd ? ::EnableWindow(m_hWnd, enable) : FALSE; }

void CWnd::GetClientRect(LPRECT rect) const {
  *rect = RECT{0, 0, 0, 0};
  if (m_hWnd) ::GetClientRect(m_hWnd, rect);
}

void CWnd::Invalidate(BOOL erase) {
  if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, erase);
}

CWnd* CWnd::SetFocus() { return FromHandle(m_hWnd ? ::SetFocus(m_hWnd) : nullptr); }

CWnd* CWnd::GetFocus() { return FromHandle(::GetFocus()); }

DWORD CWnd::GetStyle() const { return m_hWnd ? static_cast<DWORD>(::GetWindowLongA(m_hWnd, GWL_STYLE)) : 0; }

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM) {
  // Menu items, accelerators and button clicks; other notifications are not commands.
  if (HIWORD(wParam) > 1) return FALSE;
  return OnCmdMsg(LOWORD(wParam));
}

void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }

void CWnd::OnPaint() { Default(); }

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  *result = 0;
  if (message == WM_COMMAND) return OnCommand(wParam, lParam);
  const AFX_MSGMAP_ENTRY* entry = FindMessageEntry(message, 0);
  if (!entry) return FALSE;
  m_defaultRequested = false;
  *result = entry->handler(*this, wParam, lParam);
  const bool handled = !m_defaultRequested;
  m_defaultRequested = false;
  return handled;
}
