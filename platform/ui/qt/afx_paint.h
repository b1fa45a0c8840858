// Device contexts for painting: CPaintDC opens one on a window's client area inside its paint
// handler.
#pragma once

#include <memory>

#include "platform/ui/common/afx_handles.h"

class QPainter;
class QWidget;
class CWnd;

class AfxDeviceContext {
 public:
  explicit AfxDeviceContext(QWidget* widget);
  ~AfxDeviceContext();
  AfxDeviceContext(const AfxDeviceContext&) = delete;
  AfxDeviceContext& operator=(const AfxDeviceContext&) = delete;

  void FillWindowBackground();
  void DrawIcon(int x, int y, HICON icon);

 private:
  QWidget* widget_;
  std::unique_ptr<QPainter> painter_;
};

class CDC {
 public:
  HDC GetSafeHdc() const { return m_dc.get(); }
  BOOL DrawIcon(int x, int y, HICON icon);

 protected:
  std::unique_ptr<AfxDeviceContext> m_dc;
};

class CPaintDC : public CDC {
 public:
  explicit CPaintDC(CWnd* wnd);
};
