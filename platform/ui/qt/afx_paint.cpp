#include "platform/ui/qt/afx_paint.h"

#include <QPainter>
#include <QWidget>

#include "platform/ui/qt/afx_icon.h"
#include "platform/ui/qt/afx_qt.h"

AfxDeviceContext::AfxDeviceContext(QWidget* widget)
    : widget_(widget), painter_(widget ? std::make_unique<QPainter>(widget) : nullptr) {}

AfxDeviceContext::~AfxDeviceContext() = default;

void AfxDeviceContext::FillWindowBackground() {
  if (painter_ && painter_->isActive()) {
    painter_->fillRect(widget_->rect(), widget_->palette().window());
  }
}

void AfxDeviceContext::DrawIcon(int x, int y, HICON icon) {
  if (painter_ && painter_->isActive() && icon) painter_->drawPixmap(x, y, icon->Pixmap());
}

BOOL CDC::DrawIcon(int x, int y, HICON icon) {
  if (!m_dc || !icon) return FALSE;
  m_dc->DrawIcon(x, y, icon);
  return TRUE;
}

CPaintDC::CPaintDC(CWnd* wnd) {
  m_dc = std::make_unique<AfxDeviceContext>(wnd ? AfxClientWidget(*wnd) : nullptr);
}
