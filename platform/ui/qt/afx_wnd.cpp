// The window object over Qt widgets: an HWND is the widget. Messages are delivered by calling
// the object's table and, for what it leaves, the default handling here.
#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

#include "platform/ui/common/afx_backend.h"
#include "platform/ui/common/afx_dialog.h"
#include "platform/ui/common/afx_menu.h"
#include "platform/ui/core/afx_exception.h"
#include "platform/ui/qt/afx_icon.h"
#include "platform/ui/qt/afx_menu_qt.h"
#include "platform/ui/qt/afx_paint.h"
#include "platform/ui/qt/afx_progress_bar.h"
#include "platform/ui/qt/afx_qt.h"
#include "platform/ui/qt/afx_widget_text.h"

// Qt keeps no window menu and no icon pair of its own, so the object does.
struct CWnd::Private {
  std::unique_ptr<AfxMenuData> systemMenu;
  HICON bigIcon = nullptr;
  HICON smallIcon = nullptr;
};

namespace {

constexpr char kWatchedProperty[] = "afxWatched";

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
      AfxCallWndProc(CWnd::FromHandle(posted->target), posted->message, posted->wParam, posted->lParam);
    }
    return true;
  }
};

PostedMessageReceiver& Receiver() {
  static PostedMessageReceiver receiver;
  return receiver;
}

// What Windows' own window procedures do with the messages a table leaves.
LRESULT DefaultHandling(CWnd& wnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (LRESULT result = 0; AfxProgressBarMessage(wnd.m_hWnd, message, wParam, lParam, &result)) return result;
  switch (message) {
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == SC_CLOSE) return wnd.SendMessage(WM_CLOSE);
      return 0;
    case WM_CLOSE:
      // The dialog manager turns a close request into the Cancel command.
      if (dynamic_cast<CDialog*>(&wnd)) return wnd.OnCommand(IDCANCEL, 0);
      return 0;
    case WM_ICONERASEBKGND:
      if (auto* dc = reinterpret_cast<HDC>(wParam)) dc->FillWindowBackground();
      return 1;
    default:
      return 0;
  }
}

}  // namespace

void AfxBackendWatchWindow(HWND hwnd) {
  if (hwnd->property(kWatchedProperty).toBool()) return;
  hwnd->setProperty(kWatchedProperty, true);
  QObject::connect(hwnd, &QObject::destroyed, [hwnd] { AfxForgetWindows([hwnd](HWND h) { return h == hwnd; }); });
}

CWnd::CWnd() : m_private(std::make_unique<Private>()) {}

CWnd::~CWnd() { Detach(); }

void CWnd::SetWindowText(LPCTSTR text) {
  if (!m_hWnd) return;
  AfxSetWidgetText(m_hWnd, text ? text : "");
  // A control shows its new text at once, even while a command runs without pumping messages.
  if (!m_hWnd->isWindow() && m_hWnd->isVisible()) m_hWnd->repaint();
}

int CWnd::GetWindowText(std::string& text) const {
  text = AfxWidgetText(m_hWnd);
  return static_cast<int>(text.size());
}

int CWnd::GetDlgCtrlID() const { return AfxWidgetId(m_hWnd); }

CWnd* CWnd::GetDlgItem(int id) const {
  QWidget* client = AfxClientWidget(m_hWnd);
  if (!client) return nullptr;
  for (QObject* child : client->children()) {
    auto* widget = qobject_cast<QWidget*>(child);
    if (widget && !widget->isWindow() && AfxWidgetId(widget) == id) return FromHandle(widget);
  }
  return nullptr;
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (!m_hWnd) return FALSE;
  QCoreApplication::postEvent(&Receiver(), new PostedMessageEvent(m_hWnd, message, wParam, lParam));
  return TRUE;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (!OnWndMsg(message, wParam, lParam, &result)) result = DefaultHandling(*this, message, wParam, lParam);
  return result;
}

HICON CWnd::SetIcon(HICON icon, BOOL bigIcon) {
  HICON& slot = bigIcon ? m_private->bigIcon : m_private->smallIcon;
  HICON previous = slot;
  slot = icon;
  // Qt keeps one icon per window and picks the size it needs from it.
  if (m_hWnd && icon) m_hWnd->window()->setWindowIcon(icon->Icon());
  return previous;
}

CMenu* CWnd::GetSystemMenu(BOOL revert) {
  if (!(AfxWidgetStyle(m_hWnd) & WS_SYSMENU)) return nullptr;
  if (revert) {
    m_private->systemMenu.reset();
    return nullptr;
  }
  if (!m_private->systemMenu) m_private->systemMenu = AfxMakeDefaultSystemMenu();
  return CMenu::FromHandle(m_private->systemMenu.get());
}

BOOL CWnd::IsIconic() const { return m_hWnd && m_hWnd->window()->isMinimized(); }

void CWnd::GetClientRect(LPRECT rect) const {
  const QWidget* client = AfxClientWidget(m_hWnd);
  *rect = RECT{0, 0, client ? client->width() : 0, client ? client->height() : 0};
}

QWidget* AfxClientWidget(const CWnd& wnd) { return AfxClientWidget(wnd.m_hWnd); }

LRESULT AfxCallWndProc(CWnd* wnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!wnd) return 0;
  try {
    return wnd->SendMessage(message, wParam, lParam);
  } catch (const CFileException& error) {
    AfxMessageBox(error.GetErrorMessage().c_str(), MB_ICONSTOP);
    return 0;
  }
}

// Qt's pixels are device-independent: it scales them to the screen itself.
CRect AfxScaledToDpi(const CRect& at96) { return at96; }
