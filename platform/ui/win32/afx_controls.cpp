#include "platform/ui/win32/afx_controls.h"

#include "platform/ui/win32/afx_app.h"

BOOL CStatic::Create(LPCTSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  if (!parent || !parent->m_hWnd) return FALSE;
  HWND hwnd = ::CreateWindowExA(0, "STATIC", text ? text : "", style, static_cast<int>(rect.left),
                                static_cast<int>(rect.top), static_cast<int>(rect.right - rect.left),
                                static_cast<int>(rect.bottom - rect.top), parent->m_hWnd,
                                reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), AfxGetInstanceHandle(), nullptr);
  return hwnd ? Attach(hwnd) : FALSE;
}

HICON CStatic::SetIcon(HICON icon) {
  return reinterpret_cast<HICON>(SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(icon), 0));
}

HICON CStatic::GetIcon() const {
  return m_hWnd ? reinterpret_cast<HICON>(::SendMessageA(m_hWnd, STM_GETICON, 0, 0)) : nullptr;
}

void CProgressCtrl::SetRange(short lower, short upper) {
  SendMessage(PBM_SETRANGE, 0, MAKELPARAM(static_cast<WORD>(lower), static_cast<WORD>(upper)));
}

void CProgressCtrl::SetRange32(int lower, int upper) {
  SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(lower), static_cast<LPARAM>(upper));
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
