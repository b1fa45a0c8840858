/*
 * Builds the Qt widgets of a dialog from its template and turns what the user does with them into
 * window messages for the CDialog. Build must run before the client area or the default button is
 * asked for, because it creates both. After that, clicks, keys, menu choices and the close box go
 * through Send, while painting goes to the dialog straight from the client area. The window never
 * closes itself on a close request; it sends SC_CLOSE and leaves the decision to the dialog.
 */
#include "platform/ui/qt/afx_dialog_window.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>

#include "platform/ui/common/afx_dialog.h"
#include "platform/ui/common/afx_menu.h"
#include "platform/ui/qt/afx_icon.h"
#include "platform/ui/qt/afx_menu_qt.h"
#include "platform/ui/qt/afx_progress_bar.h"
#include "platform/ui/qt/afx_qt.h"
#include "platform/ui/qt/afx_widget_text.h"

namespace {

// The low bits of a style hold one type number, not separate flags, so they are masked and
// compared as a whole.
constexpr DWORD kStaticTypeMask = 0x1F;
constexpr DWORD SS_CENTER = 0x01;
constexpr DWORD SS_RIGHT = 0x02;
constexpr DWORD kButtonTypeMask = 0x0F;
constexpr WORD BN_CLICKED = 0;

// The client area: the part of the window below the menu bar, where the controls live. Its
// paint event is the dialog's paint message.
class ClientArea : public QWidget {
 public:
  ClientArea(CDialog& dialog, QWidget* parent) : QWidget(parent), dialog_(dialog) {}

 protected:
  // The dialog's WM_PAINT handler runs inside this event, the only time Qt lets a QPainter open on
  // a widget.
  void paintEvent(QPaintEvent*) override { AfxCallWndProc(&dialog_, WM_PAINT, 0, 0); }

 private:
  CDialog& dialog_;
};

Qt::Alignment StaticAlignment(DWORD style) {
  switch (style & kStaticTypeMask) {
    case SS_CENTER: return Qt::AlignHCenter | Qt::AlignTop;
    case SS_RIGHT: return Qt::AlignRight | Qt::AlignTop;
    default: return Qt::AlignLeft | Qt::AlignTop;
  }
}

}  // namespace

// CustomizeWindowHint drops the default frame buttons, so the title, system menu and close box
// listed here are all that is requested. The dialog is kept by reference and must outlive this
// window.
AfxDialogWindow::AfxDialogWindow(CDialog& dialog, QWidget* owner)
    : QWidget(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      dialog_(dialog) {
  // Shortcuts, so that a focused push button does not take Alt+Space for a click.
  auto* systemMenuKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), this);
  QObject::connect(systemMenuKey, &QShortcut::activated, this,
                   [this] { ShowSystemMenu(mapToGlobal(QPoint(0, 0))); });
  auto* closeKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_F4), this);
  QObject::connect(closeKey, &QShortcut::activated, this, [this] { Send(WM_SYSCOMMAND, SC_CLOSE); });
}

void AfxDialogWindow::Build(const AfxDialogTemplate& dialogTemplate, const CMenu* menu) {
  AfxSetWidgetId(this, 0, dialogTemplate.style);
  setWindowTitle(QString::fromLatin1(dialogTemplate.caption ? dialogTemplate.caption : ""));
  const QFont font = AfxDialogFont(dialogTemplate.fontFace, dialogTemplate.fontPointSize);
  // CreateControl scales every control by these units, so they must be measured before the item
  // loop runs.
  baseUnits_ = AfxMeasureBaseUnits(font);
  const QRect clientRect =
      AfxDialogUnitsToPixels(baseUnits_, 0, 0, dialogTemplate.cx, dialogTemplate.cy);

  int menuHeight = 0;
  if (menu && menu->m_hMenu) {
    menuBar_ = new QMenuBar(this);
    // As on Windows, a menu command arrives once the menu has closed.
    AfxFillQtMenuBar(menuBar_, *menu->m_hMenu, [this](UINT id) {
      // The window is the context object, so a command still queued when the window is destroyed
      // is dropped instead of reaching a dead object.
      QMetaObject::invokeMethod(this, [this, id] { Send(WM_COMMAND, id); }, Qt::QueuedConnection);
    });
    // A widget without a height-for-width rule answers -1, in which case the size hint supplies
    // the height.
    menuHeight = menuBar_->heightForWidth(clientRect.width());
    if (menuHeight <= 0) menuHeight = menuBar_->sizeHint().height();
    menuBar_->setGeometry(0, 0, clientRect.width(), menuHeight);
  }
  client_ = new ClientArea(dialog_, this);
  client_->setFont(font);
  client_->setGeometry(0, menuHeight, clientRect.width(), clientRect.height());
  // The template's size covers the client area only, so the menu bar is added on top: a 300 by 200
  // client with a 24-pixel bar gives a 300 by 224 window.
  setFixedSize(clientRect.width(), clientRect.height() + menuHeight);

  // Chains each tab stop to the one before it, so Tab follows the order of the template's items.
  // Controls without WS_TABSTOP are left out of the chain.
  QWidget* previousTabStop = nullptr;
  for (const AfxDialogItem& item : dialogTemplate.items) {
    QWidget* control = CreateControl(item);
    if (!(item.style & WS_TABSTOP)) continue;
    if (previousTabStop) QWidget::setTabOrder(previousTabStop, control);
    previousTabStop = control;
  }
}

// Creates one child of the client area and returns it. Qt's parent owns it, so callers must not
// delete it.
QWidget* AfxDialogWindow::CreateControl(const AfxDialogItem& item) {
  QWidget* control = nullptr;
  switch (item.kind) {
    case AfxControlKind::PushButton: {
      auto* button = new QPushButton(client_);
      // With auto-default off, the default mark comes from the template's style alone.
      button->setAutoDefault(false);
      button->setDefault((item.style & kButtonTypeMask) == BS_DEFPUSHBUTTON);
      // The command packs the id into the low word and the notification code into the high word.
      // Cutting the id to 16 bits keeps an id of -1, which becomes 0xFFFF, from filling the high
      // word.
      const WORD id = static_cast<WORD>(item.id);
      QObject::connect(button, &QPushButton::clicked, this,
                       [this, id] { Send(WM_COMMAND, id | (static_cast<DWORD>(BN_CLICKED) << 16)); });
      control = button;
      break;
    }
    case AfxControlKind::Static:
    case AfxControlKind::StaticIcon: {
      auto* label = new QLabel(client_);
      label->setTextFormat(Qt::PlainText);
      label->setAlignment(StaticAlignment(item.style));
      label->setWordWrap(true);  // SS_LEFT, SS_CENTER and SS_RIGHT wrap at word breaks
      if (item.kind == AfxControlKind::StaticIcon) {
        // If the icon can't be loaded, the label stays empty but still takes up its place.
        if (HICON icon = AfxLoadIconResource(item.iconId)) label->setPixmap(icon->Pixmap());
      }
      control = label;
      break;
    }
    case AfxControlKind::ProgressBar:
      control = new AfxProgressBar(client_, (item.style & PBS_SMOOTH) != 0);
      break;
  }
  // The style must be stored before the text is set, because AfxSetWidgetText reads it back to see
  // whether SS_NOPREFIX applies.
  AfxSetWidgetId(control, item.id, item.style);
  if (item.kind != AfxControlKind::StaticIcon) AfxSetWidgetText(control, item.text ? item.text : "");

  QRect rect = AfxDialogUnitsToPixels(baseUnits_, item.x, item.y, item.cx, item.cy);
  // An icon control takes the size of its icon.
  if (item.kind == AfxControlKind::StaticIcon) rect.setSize(QSize(GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON)));
  control->setGeometry(rect);

  const bool isButton = item.kind == AfxControlKind::PushButton;
  // A tab stop takes focus by Tab or click, a button without the style by click only, and other
  // controls not at all.
  if (item.style & WS_TABSTOP) control->setFocusPolicy(Qt::StrongFocus);
  else control->setFocusPolicy(isButton ? Qt::ClickFocus : Qt::NoFocus);
  // Hiding a control explicitly keeps it hidden when the window is later shown; otherwise Qt would
  // show it along with its parent.
  control->setVisible((item.style & WS_VISIBLE) != 0);
  return control;
}

void AfxDialogWindow::Send(unsigned message, std::uintptr_t wParam) {
  AfxCallWndProc(&dialog_, message, wParam, 0);
}

// Fills a new popup on each call, so items the dialog has added to its system menu since the last
// time appear. exec blocks until the popup closes.
void AfxDialogWindow::ShowSystemMenu(const QPoint& globalPosition) {
  CMenu* systemMenu = dialog_.GetSystemMenu(FALSE);
  if (!systemMenu || !systemMenu->m_hMenu) return;
  QMenu popup(this);
  // Zero means that nothing was chosen, so an item with id 0 sends no command.
  UINT chosen = 0;
  AfxFillQtMenu(&popup, *systemMenu->m_hMenu, [&chosen](UINT id) { chosen = id; });
  popup.exec(globalPosition);
  // The command runs once the menu has closed.
  if (chosen) Send(WM_SYSCOMMAND, chosen);
}

void AfxDialogWindow::keyPressEvent(QKeyEvent* event) {
  // Keypad Enter carries the keypad modifier; removing it lets that key count as a plain Enter.
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  const bool plain = modifiers == Qt::NoModifier;
  switch (event->key()) {
    case Qt::Key_Escape:
      if (plain) return Send(WM_COMMAND, IDCANCEL);
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (plain) {
        // A push button with the focus is the default one; otherwise the template's default.
        QWidget* focus = focusWidget();
        // Only direct children of the client area carry template ids, so a button elsewhere
        // doesn't count and the default id is used.
        const bool focusOnButton = qobject_cast<QPushButton*>(focus) && focus->parentWidget() == client_;
        return Send(WM_COMMAND, static_cast<WORD>(focusOnButton ? AfxWidgetId(focus) : DefaultId()));
      }
      break;
    case Qt::Key_F1:
      if (plain) return Send(WM_COMMAND, ID_HELP);
      break;
    default:
      break;
  }
  // Keys with modifiers, and keys not handled above, keep Qt's normal treatment.
  QWidget::keyPressEvent(event);
}

void AfxDialogWindow::closeEvent(QCloseEvent* event) {
  // The close box is the system command SC_CLOSE; the dialog decides whether it closes.
  event->ignore();
  Send(WM_SYSCOMMAND, SC_CLOSE);
}

void AfxDialogWindow::contextMenuEvent(QContextMenuEvent* event) { ShowSystemMenu(event->globalPos()); }

// Looks at the stored template style, not Qt's default flag, and returns the first match in
// creation order, which is the template's order.
int AfxDialogWindow::DefaultId() const {
  for (QObject* child : client_->children()) {
    auto* button = qobject_cast<QPushButton*>(child);
    if (button && (AfxWidgetStyle(button) & kButtonTypeMask) == BS_DEFPUSHBUTTON) return AfxWidgetId(button);
  }
  return IDOK;
}

// A dialog window yields its client area, which is null until Build has run; any other widget is
// its own client area.
QWidget* AfxClientWidget(QWidget* window) {
  if (auto* dialog = dynamic_cast<AfxDialogWindow*>(window)) return dialog->Client();
  return window;
}
