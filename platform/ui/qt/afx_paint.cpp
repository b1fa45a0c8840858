// Painting with a QPainter on the window's client area.
#include "platform/ui/qt/afx_paint.h"

#include <QPainter>
#include <QWidget>

#include "platform/ui/common/afx_paint.h"
#include "platform/ui/qt/afx_icon.h"
#include "platform/ui/qt/afx_qt.h"

// The painter opens here and closes with this object, so a context for a widget must be created
// and destroyed within that widget's paint event. A null widget gives no painter, and drawing then
// does nothing.
AfxDeviceContext::AfxDeviceContext(QWidget* widget)
    : widget_(widget), painter_(widget ? std::make_unique<QPainter>(widget) : nullptr) {}

// Defined here, where QPainter is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
AfxDeviceContext::~AfxDeviceContext() = default;

void AfxDeviceContext::FillWindowBackground() {
  if (painter_ && painter_->isActive()) {
    painter_->fillRect(widget_->rect(), widget_->palette().window());
  }
}

void AfxDeviceContext::DrawIcon(int x, int y, HICON icon) {
  if (painter_ && painter_->isActive() && icon) painter_->drawPixmap(x, y, icon->Pixmap());
}

struct CPaintDC::Private {
  std::unique_ptr<AfxDeviceContext> context;
};

// TRUE means that a context and an icon were given; an inactive painter still draws nothing.
BOOL CDC::DrawIcon(int x, int y, HICON icon) {
  if (!m_hDC || !icon) return FALSE;
  m_hDC->DrawIcon(x, y, icon);
  return TRUE;
}

CPaintDC::CPaintDC(CWnd* wnd) : m_private(std::make_unique<Private>()) {
  m_private->context = std::make_unique<AfxDeviceContext>(wnd ? AfxClientWidget(*wnd) : nullptr);
  // Borrowed from m_private, so the handle is good only while this CPaintDC lives.
  m_hDC = m_private->context.get();
}

CPaintDC::~CPaintDC() = default;
