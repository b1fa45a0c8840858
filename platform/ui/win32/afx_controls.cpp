// The static control: the system's STATIC class. (The progress bar is the common control
// msctls_progress32, driven by its messages from platform/ui/common.)
#include "platform/ui/common/afx_controls.h"
#include "platform/ui/win32/afx_win32.h"

BOOL CStatic::Create(LPCTSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  if (!parent || !parent->m_hWnd) return FALSE;
  HWND hwnd = ::CreateWindowExA(0, "STATIC", text ? text : "", style, static_cast<int>(rect.left),
                                static_cast<int>(rect.top), static_cast<int>(rect.right - rect.left),
                                static_cast<int>(rect.bottom - rect.top), parent->m_hWnd,
                                reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), AfxGetInstanceHandle(), nullptr);
  return hwnd ? Attach(hwnd) : FALSE;
}
