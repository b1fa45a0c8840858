// The static and the progress bar: the system's STATIC class and the common control
// msctls_progress32, whose range is two 16-bit words and whose step wraps past the top.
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

void CProgressCtrl::SetRange(short lower, short upper) {
  SendMessage(PBM_SETRANGE, 0, MAKELPARAM(static_cast<WORD>(lower), static_cast<WORD>(upper)));
}

void CProgressCtrl::GetRange(int& lower, int& upper) const {
  PBRANGE range{};
  if (m_hWnd) ::SendMessageA(m_hWnd, PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&range));
  lower = range.iLow;
  upper = range.iHigh;
}

int CProgressCtrl::SetPos(int position) { return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(position), 0)); }

int CProgressCtrl::GetPos() const { return m_hWnd ? static_cast<int>(::SendMessageA(m_hWnd, PBM_GETPOS, 0, 0)) : 0; }

int CProgressCtrl::SetStep(int step) { return static_cast<int>(SendMessage(PBM_SETSTEP, static_cast<WPARAM>(step), 0)); }

int CProgressCtrl::StepIt() { return static_cast<int>(SendMessage(PBM_STEPIT, 0, 0)); }
