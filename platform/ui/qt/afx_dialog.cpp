#include "platform/ui/qt/afx_dialog.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <vector>

#include "platform/ui/core/afx_exception.h"
#include "platform/ui/qt/afx_app.h"
#include "platform/ui/qt/afx_dialog_window.h"
#include "platform/ui/qt/afx_menu.h"
#include "platform/ui/qt/afx_modal_loop.h"
#include "platform/ui/qt/afx_widget_text.h"

namespace {
std::vector<CDialog*> g_modalDialogs;
constexpr DWORD kButtonTypeMask = 0x0F;
}  // namespace

BEGIN_MESSAGE_MAP(CDialog, CWnd)
  ON_COMMAND(IDOK, &CDialog::OnOK)
  ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

void DDX_Control(CDataExchange* exchange, int id, CWnd& control) {
  if (control.GetWidget() || !exchange || !exchange->m_pDlgWnd) return;
  if (CWnd* item = exchange->m_pDlgWnd->GetDlgItem(id)) control.Attach(item->GetWidget());
}

CDialog::CDialog(UINT templateId, CWnd* parent) : m_pParentWnd(parent), m_templateId(templateId) {}

CDialog::~CDialog() = default;

QWidget* CDialog::GetClientWidget() const { return m_window ? m_window->Client() : nullptr; }

CDialog* CDialog::GetActiveModalDialog() {
  return g_modalDialogs.empty() ? nullptr : g_modalDialogs.back();
}

INT_PTR CDialog::DoModal() {
  const AfxDialogTemplate* dialogTemplate = AfxFindDialogTemplate(m_templateId);
  if (!dialogTemplate || m_window) return -1;

  // Without a parent the owner is the application's main window, unless this is it.
  CWnd* ownerWnd = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd();
  QWidget* owner = ownerWnd && ownerWnd != this && ownerWnd->GetWidget() ? ownerWnd->GetWidget()->window() : nullptr;

  m_menu.reset();
  if (dialogTemplate->menuId) {
    m_menu = std::make_unique<CMenu>();
    if (!m_menu->LoadMenu(dialogTemplate->menuId)) m_menu.reset();
  }
  auto window = std::make_unique<AfxDialogWindow>(*this, owner);
  window->Build(*dialogTemplate, m_menu.get());
  m_window = window.get();
  m_systemMenu.reset();
  Attach(window.get());
  m_ended = false;
  m_modalResult = -1;
  g_modalDialogs.push_back(this);

  BOOL focusFirst = TRUE;
  try {
    focusFirst = OnInitDialog();
  } catch (const CFileException& error) {
    AfxMessageBox(error.GetErrorMessage().c_str(), MB_ICONSTOP);
  }

  if (!m_ended) {
    if (focusFirst) FocusFirstTabStop();
    CenterOverOwner(owner);
    window->setWindowModality(Qt::ApplicationModal);
    window->show();
    window->activateWindow();
    QEventLoop loop;
    m_loop = &loop;
    AfxPushModalLoop(&loop);
    loop.exec(QEventLoop::DialogExec);
    AfxPopModalLoop(&loop);
    m_loop = nullptr;
  }

  window->hide();
  g_modalDialogs.erase(std::remove(g_modalDialogs.begin(), g_modalDialogs.end(), this), g_modalDialogs.end());
  Detach();
  m_window = nullptr;
  window.reset();
  // The owner is active again, as Windows makes it when a modal dialog closes (without a
  // window manager nobody else would hand it the keyboard back).
  if (owner) owner->activateWindow();
  return m_ended ? m_modalResult : -1;
}

void CDialog::EndDialog(int result) {
  m_modalResult = result;
  m_ended = true;
  if (m_loop) m_loop->exit(result);
}

BOOL CDialog::UpdateData(BOOL saveAndValidate) {
  CDataExchange exchange(this, saveAndValidate);
  DoDataExchange(&exchange);
  return TRUE;
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

void CDialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::OnCmdMsg(UINT id) {
  if (CWnd::OnCmdMsg(id)) return TRUE;
  // What the dialog does not handle goes to the application.
  CWinApp* app = AfxGetApp();
  return app && id < 0xF000 ? app->OnCmdMsg(id) : FALSE;
}

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The dialog manager turns a close request into the Cancel command.
  if (message == WM_CLOSE) return OnCommand(IDCANCEL, 0);
  return CWnd::DefWindowProc(message, wParam, lParam);
}

int CDialog::GetDefaultId() const {
  if (QWidget* client = GetClientWidget()) {
    for (QObject* child : client->children()) {
      auto* button = qobject_cast<QPushButton*>(child);
      if (button && (AfxWidgetStyle(button) & kButtonTypeMask) == BS_DEFPUSHBUTTON) return AfxWidgetId(button);
    }
  }
  return IDOK;
}

void CDialog::FocusFirstTabStop() {
  QWidget* client = GetClientWidget();
  if (!client) return;
  for (QObject* child : client->children()) {
    auto* widget = qobject_cast<QWidget*>(child);
    if (widget && (AfxWidgetStyle(widget) & WS_TABSTOP) && widget->isEnabled() && !widget->isHidden()) {
      widget->setFocus(Qt::TabFocusReason);
      return;
    }
  }
}

void CDialog::CenterOverOwner(QWidget* owner) {
  QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
  if (!screen || !m_window) return;
  const QRect area = screen->availableGeometry();
  const QRect over = owner ? owner->frameGeometry() : area;
  const QSize size = m_window->frameGeometry().size();
  QPoint topLeft(over.left() + (over.width() - size.width()) / 2, over.top() + (over.height() - size.height()) / 2);
  // Kept on the screen, as Windows keeps a centred window in the work area.
  topLeft.setX(std::clamp(topLeft.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width())));
  topLeft.setY(std::clamp(topLeft.y(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height())));
  m_window->move(topLeft);
}
