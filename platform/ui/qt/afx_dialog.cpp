// The dialog over Qt: its window is built from the template held as data and run in an event
// loop of its own.
#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

#include "platform/ui/common/afx_app.h"
#include "platform/ui/common/afx_backend.h"
#include "platform/ui/common/afx_dialog.h"
#include "platform/ui/common/afx_menu.h"
#include "platform/ui/core/afx_exception.h"
#include "platform/ui/qt/afx_dialog_window.h"
#include "platform/ui/qt/afx_modal_loop.h"
#include "platform/ui/qt/afx_widget_text.h"

struct CDialog::Private {
  QEventLoop* loop = nullptr;
  bool ended = false;
  int modalResult = -1;
};

namespace {

void FocusFirstTabStop(QWidget* client) {
  for (QObject* child : client->children()) {
    auto* widget = qobject_cast<QWidget*>(child);
    if (widget && (AfxWidgetStyle(widget) & WS_TABSTOP) && widget->isEnabled() && !widget->isHidden()) {
      widget->setFocus(Qt::TabFocusReason);
      return;
    }
  }
}

void CenterOverOwner(QWidget* window, QWidget* owner) {
  QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  const QRect over = owner ? owner->frameGeometry() : area;
  const QSize size = window->frameGeometry().size();
  QPoint topLeft(over.left() + (over.width() - size.width()) / 2, over.top() + (over.height() - size.height()) / 2);
  // Kept on the screen, as Windows keeps a centred window in the work area.
  topLeft.setX(std::clamp(topLeft.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width())));
  topLeft.setY(std::clamp(topLeft.y(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height())));
  window->move(topLeft);
}

}  // namespace

CDialog::CDialog(UINT templateId, CWnd* parent)
    : m_pParentWnd(parent), m_dialogPrivate(std::make_unique<Private>()), m_templateId(templateId) {}

CDialog::~CDialog() = default;

INT_PTR CDialog::DoModal() {
  const AfxDialogTemplate* dialogTemplate = AfxFindDialogTemplate(m_templateId);
  if (!dialogTemplate || m_hWnd) return -1;

  // Without a parent the owner is the application's main window, unless this is it.
  CWnd* ownerWnd = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd();
  QWidget* owner = ownerWnd && ownerWnd != this && ownerWnd->m_hWnd ? ownerWnd->m_hWnd->window() : nullptr;

  std::unique_ptr<CMenu> menu;
  if (dialogTemplate->menuId) {
    menu = std::make_unique<CMenu>();
    if (!menu->LoadMenu(dialogTemplate->menuId)) menu.reset();
  }
  auto window = std::make_unique<AfxDialogWindow>(*this, owner);
  window->Build(*dialogTemplate, menu.get());
  Attach(window.get());
  GetSystemMenu(TRUE);  // a new window starts with the default window menu
  Private& run = *m_dialogPrivate;
  run.ended = false;
  run.modalResult = -1;
  AfxPushModalDialog(this);

  BOOL focusFirst = TRUE;
  try {
    focusFirst = OnInitDialog();
  } catch (const CFileException& error) {
    AfxMessageBox(error.GetErrorMessage().c_str(), MB_ICONSTOP);
  }

  if (!run.ended) {
    if (focusFirst) FocusFirstTabStop(window->Client());
    CenterOverOwner(window.get(), owner);
    window->setWindowModality(Qt::ApplicationModal);
    window->show();
    window->activateWindow();
    QEventLoop loop;
    run.loop = &loop;
    AfxPushModalLoop(&loop);
    loop.exec(QEventLoop::DialogExec);
    AfxPopModalLoop(&loop);
    run.loop = nullptr;
  }

  window->hide();
  AfxPopModalDialog(this);
  Detach();
  window.reset();
  // The owner is active again, as Windows makes it when a modal dialog closes (without a
  // window manager nobody else would hand it the keyboard back).
  if (owner) owner->activateWindow();
  return run.ended ? run.modalResult : -1;
}

void CDialog::EndDialog(int result) {
  Private& run = *m_dialogPrivate;
  run.modalResult = result;
  run.ended = true;
  if (run.loop) run.loop->exit(result);
}
