// Painting with BeginPaint and EndPaint on the window's handle.
#include "platform/ui/common/afx_paint.h"

#include "platform/ui/common/afx_wnd.h"

struct CPaintDC::Private {
  HWND hwnd;
  // BeginPaint fills this and EndPaint needs the same structure, so it lives as long as the
  // object.
  PAINTSTRUCT paint{};
};

BOOL CDC::DrawIcon(int x, int y, HICON icon) { return m_hDC && ::DrawIcon(m_hDC, x, y, icon); }

CPaintDC::CPaintDC(CWnd* wnd) : m_private(std::make_unique<Private>()) {
  m_private->hwnd = wnd ? wnd->m_hWnd : nullptr;
  // Without a window m_hDC stays null, and DrawIcon then returns FALSE.
  if (m_private->hwnd) m_hDC = ::BeginPaint(m_private->hwnd, &m_private->paint);
}

CPaintDC::~CPaintDC() {
  if (m_private->hwnd) ::EndPaint(m_private->hwnd, &m_private->paint);
}
