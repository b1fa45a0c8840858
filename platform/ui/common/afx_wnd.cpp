// The window object's members that need no toolkit: the objects of windows by handle, the
// texts of controls by id, boxes, and the message table's dispatch.
#include "platform/ui/common/afx_wnd.h"

#include <map>

#include "platform/ui/common/afx_backend.h"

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

void AfxForgetWindows(const std::function<bool(HWND)>& gone) {
  const auto forget = [&gone](auto& windows) {
    for (auto it = windows.begin(); it != windows.end();) {
      if (gone(it->first)) {
        it->second->m_hWnd = nullptr;
        it = windows.erase(it);
      } else {
        ++it;
      }
    }
  };
  forget(TemporaryWindows());
  forget(PermanentWindows());
}

BOOL CWnd::Attach(HWND hwnd) {
  Detach();
  if (!hwnd) return FALSE;
  TemporaryWindows().erase(hwnd);
  m_hWnd = hwnd;
  PermanentWindows()[hwnd] = this;
  AfxBackendWatchWindow(hwnd);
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

CWnd* CWnd::FromHandle(HWND hwnd) {
  if (!hwnd) return nullptr;
  if (auto it = PermanentWindows().find(hwnd); it != PermanentWindows().end()) return it->second;
  auto& temporaries = TemporaryWindows();
  if (auto it = temporaries.find(hwnd); it != temporaries.end()) return it->second.get();
  auto wnd = std::make_unique<CWnd>();
  wnd->m_hWnd = hwnd;
  CWnd* made = temporaries.emplace(hwnd, std::move(wnd)).first->second.get();
  AfxBackendWatchWindow(hwnd);
  return made;
}

std::string CWnd::GetWindowText() const {
  std::string text;
  GetWindowText(text);
  return text;
}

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
  // A message sent from inside a handler has a request of its own.
  const bool outerRequest = m_defaultRequested;
  m_defaultRequested = false;
  *result = entry->handler(*this, wParam, lParam);
  const bool handled = !m_defaultRequested;
  m_defaultRequested = outerRequest;
  return handled;
}
