// Device contexts for painting: CPaintDC opens one on a window's client area inside its paint
// handler and closes it when it goes out of scope.
#pragma once

#include <memory>

#include "platform/ui/common/afx_handles.h"

class CWnd;

class CDC {
 public:
  HDC GetSafeHdc() const { return m_hDC; }
  BOOL DrawIcon(int x, int y, HICON icon);

  HDC m_hDC = nullptr;
};

class CPaintDC : public CDC {
 public:
  explicit CPaintDC(CWnd* wnd);
  ~CPaintDC();
  CPaintDC(const CPaintDC&) = delete;
  CPaintDC& operator=(const CPaintDC&) = delete;

 private:
  // What the backend keeps while the context is open.
  struct Private;
  std::unique_ptr<Private> m_private;
};
