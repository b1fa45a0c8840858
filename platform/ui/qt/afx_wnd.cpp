#include "platform/ui/qt/afx_wnd.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <map>

#include "platform/ui/core/afx_exception.h"
#include "platform/ui/qt/afx_icon.h"
#include "platform/ui/qt/afx_menu.h"
#include "platform/ui/qt/afx_paint.h"
#include "platform/ui/qt/afx_widget_text.h"

struct CWnd::Binding {
  QMetaObject::Connection destroyed;
};

namespace {

std::map<QWidget*, CWnd*>& PermanentWindows() {
  static std::map<QWidget*, CWnd*> windows;
  return windows;
}

// Window objects made on demand for widgets nobody bound, kept until the widget goes away.
std::map<QWidget*, std::unique_ptr<CWnd>>& TemporaryWindows() {
  static std::map<QWidget*, std::unique_ptr<CWnd>> windows;
  return windows;
}

// A message posted to a window, delivered through the event loop.
class PostedMessageEvent : public QEvent {
 public:
  static QEvent::Type EventType() {
    static const int type = QEvent::registerEventType();
    return static_cast<QEvent::Type>(type);
  }
  PostedMessageEvent(QWidget* target, UINT message, WPARAM wParam, LPARAM lParam)
      : QEvent(EventType()), target(target), message(message), wParam(wParam), lParam(lParam) {}
  QPointer<QWidget> target;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

class PostedMessageReceiver : public QObject {
 public:
  bool event(QEvent* event) override {
    if (event->type() != PostedMessageEvent::EventType()) return QObject::event(event);
    auto* posted = static_cast<PostedMessageEvent*>(event);
    if (posted->message == WM_QUIT) {
      AfxPostQuitMessage(static_cast<int>(posted->wParam));
    } else if (posted->target) {
      AfxCallWndProc(CWnd::FromWidget(posted->target), posted->message, posted->wParam,
                     posted->lParam);
    }
    return true;
  }
};

PostedMessageReceiver& Receiver() {
  static PostedMessageReceiver receiver;
  return receiver;
}

}  // namespace

CWnd::CWnd() = default;

CWnd::~CWnd() { Detach(); }

void CWnd::Attach(QWidget* widget) {
  Detach();
  if (!widget) return;
  TemporaryWindows().erase(widget);
  m_widget = widget;
  m_style = AfxWidgetStyle(widget);
  PermanentWindows()[widget] = this;
  m_binding = std::make_unique<Binding>();
  m_binding->destroyed = QObject::connect(widget, &QObject::destroyed, [this, widget] {
    PermanentWindows().erase(widget);
    m_widget = nullptr;
  });
}

QWidget* CWnd::Detach() {
  QWidget* widget = m_widget;
  if (m_binding) QObject::disconnect(m_binding->destroyed);
  m_binding.reset();
  if (widget) {
    auto it = PermanentWindows().find(widget);
    if (it != PermanentWindows().end() && it->second == this) PermanentWindows().erase(it);
  }
  m_widget = nullptr;
  return widget;
}

CWnd* CWnd::FromWidget(QWidget* widget) {
  if (!widget) return nullptr;
  if (auto it = PermanentWindows().find(widget); it != PermanentWindows().end()) return it->second;
  auto& temporaries = TemporaryWindows();
  if (auto it = temporaries.find(widget); it != temporaries.end()) return it->second.get();
  auto wnd = std::make_unique<CWnd>();
  wnd->m_widget = widget;
  wnd->m_style = AfxWidgetStyle(widget);
  QObject::connect(widget, &QObject::destroyed, [widget] {
    auto& map = TemporaryWindows();
    if (auto it = map.find(widget); it != map.end()) {
      it->second->m_widget = nullptr;
      map.erase(it);
    }
  });
  return temporaries.emplace(widget, std::move(wnd)).first->second.get();
}

void CWnd::SetWindowText(LPCTSTR text) {
  if (!m_widget) return;
  AfxSetWidgetText(m_widget, text ? text : "");
  // A control shows its new text at once, even while a command runs without pumping messages.
  if (!m_widget->isWindow() && m_widget->isVisible()) m_widget->repaint();
}

int CWnd::GetWindowText(std::string& text) const {
  text = AfxWidgetText(m_widget);
  return static_cast<int>(text.size());
}

std::string CWnd::GetWindowText() const { return AfxWidgetText(m_widget); }

int CWnd::GetDlgCtrlID() const { return AfxWidgetId(m_widget); }

CWnd* CWnd::GetDlgItem(int id) const {
  QWidget* client = GetClientWidget();
  if (!client) return nullptr;
  for (QObject* child : client->children()) {
    auto* widget = qobject_cast<QWidget*>(child);
    if (widget && !widget->isWindow() && AfxWidgetId(widget) == id) return FromWidget(widget);
  }
  return nullptr;
}

void CWnd::SetDlgItemText(int id, LPCTSTR text) {
  if (CWnd* item = GetDlgItem(id)) item->SetWindowText(text);
}

int CWnd::GetDlgItemText(int id, std::string& text) const {
  text.clear();
  if (CWnd* item = GetDlgItem(id)) return item->GetWindowText(text);
  return 0;
}

int CWnd::MessageBox(LPCTSTR text, LPCTSTR caption, UINT type) {
  const std::string shownCaption = caption ? caption : AfxGetAppModuleState()->appTitle;
  return AfxShowMessageBox({text ? text : "", shownCaption, type, this});
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (!m_widget) return FALSE;
  QCoreApplication::postEvent(&Receiver(), new PostedMessageEvent(m_widget, message, wParam, lParam));
  return TRUE;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return WindowProc(message, wParam, lParam);
}

HICON CWnd::SetIcon(HICON icon, BOOL bigIcon) {
  HICON& slot = bigIcon ? m_bigIcon : m_smallIcon;
  HICON previous = slot;
  slot = icon;
  // Qt keeps one icon per window and picks the size it needs from it.
  if (m_widget && icon) m_widget->window()->setWindowIcon(icon->Icon());
  return previous;
}

HICON CWnd::GetIcon(BOOL bigIcon) const { return bigIcon ? m_bigIcon : m_smallIcon; }

CMenu* CWnd::GetSystemMenu(BOOL revert) {
  if (!(m_style & WS_SYSMENU)) return nullptr;
  if (revert) {
    m_systemMenu.reset();
    return nullptr;
  }
  if (!m_systemMenu) m_systemMenu = CMenu::MakeDefaultSystemMenu();
  return m_systemMenu.get();
}

BOOL CWnd::IsIconic() const { return m_widget && m_widget->window()->isMinimized(); }

BOOL CWnd::IsWindowVisible() const { return m_widget && m_widget->isVisible(); }

BOOL CWnd::IsWindowEnabled() const { return m_widget && m_widget->isEnabled(); }

BOOL CWnd::EnableWindow(BOOL enable) {
  if (!m_widget) return FALSE;
  const BOOL wasDisabled = !m_widget->isEnabled();
  m_widget->setEnabled(enable != FALSE);
  return wasDisabled;
}

void CWnd::GetClientRect(LPRECT rect) const {
  const QWidget* client = GetClientWidget();
  *rect = RECT{0, 0, client ? client->width() : 0, client ? client->height() : 0};
}

void CWnd::Invalidate(BOOL) {
  if (QWidget* client = GetClientWidget()) client->update();
}

CWnd* CWnd::SetFocus() {
  CWnd* previous = GetFocus();
  if (m_widget) m_widget->setFocus(Qt::OtherFocusReason);
  return previous;
}

CWnd* CWnd::GetFocus() { return FromWidget(QApplication::focusWidget()); }

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
  return result;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (message == WM_COMMAND) {
    *result = 0;
    return OnCommand(wParam, lParam);
  }
  const AFX_MSGMAP_ENTRY* entry = FindMessageEntry(message, 0);
  if (!entry) return FALSE;
  *result = entry->handler(*this, wParam, lParam);
  return TRUE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM) { return OnCmdMsg(LOWORD(wParam)); }

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == SC_CLOSE) return SendMessage(WM_CLOSE);
      return 0;
    case WM_ICONERASEBKGND:
      if (auto* dc = reinterpret_cast<HDC>(wParam)) dc->FillWindowBackground();
      return 1;
    default:
      (void)lParam;
      return 0;
  }
}

void CWnd::OnSysCommand(UINT id, LPARAM lParam) { DefWindowProc(WM_SYSCOMMAND, id, lParam); }

void CWnd::OnPaint() { DefWindowProc(WM_PAINT, 0, 0); }

LRESULT AfxCallWndProc(CWnd* wnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!wnd) return 0;
  try {
    return wnd->WindowProc(message, wParam, lParam);
  } catch (const CFileException& error) {
    AfxMessageBox(error.GetErrorMessage().c_str(), MB_ICONSTOP);
    return 0;
  }
}
