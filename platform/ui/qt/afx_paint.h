// Internal: what an HDC stands for, a painter open on a widget.
#pragma once

#include <memory>

#include "platform/ui/common/afx_handles.h"

class QPainter;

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
