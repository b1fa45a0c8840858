// Device contexts for painting: CPaintDC opens one on a window's client area inside its paint
// handler and closes it when it goes out of scope.
#pragma once

#include "platform/ui/common/afx_types.h"

class CWnd;

class CDC {
 public:
  HDC GetSafeHdc() const { return m_hDC; }
  BOOL DrawIcon(int x, int y, HICON icon) { return m_hDC && ::DrawIcon(m_hDC, x, y, icon); }

  HDC m_hDC = nullptr;
};

class CPaintDC : public CDC {
 public:
  explicit CPaintDC(CWnd* wnd);
  ~CPaintDC();
  CPaintDC(const CPaintDC&) = delete;
  CPaintDC& operator=(const CPaintDC&) = delete;

  PAINTSTRUCT m_ps{};

 private:
  HWND m_hWnd;
};
