// The presenter that shows the framework's boxes as Qt message boxes: caption, text, icon and
// buttons as the box's type gives them, owned by its window (or the active modal one).
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "platform/ui/core/afx_core.h"
#include "platform/ui/qt/afx_qt.h"

namespace {

QMessageBox::Icon IconOf(unsigned type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONSTOP: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONWARNING: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

struct ButtonChoice {
  QMessageBox::StandardButton button;
  int answer;
};

std::vector<ButtonChoice> ButtonsOf(unsigned type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_ABORTRETRYIGNORE:
      return {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
    case MB_YESNOCANCEL: return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_YESNO: return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
    case MB_RETRYCANCEL: return {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
    default: return {{QMessageBox::Ok, IDOK}};
  }
}

QWidget* OwnerOf(const MessageBoxRequest& request) {
  if (request.owner) {
    const auto* owner = static_cast<const CWnd*>(request.owner);
    if (QWidget* widget = owner->m_hWnd) return widget->window();
  }
  // The global box belongs to whatever window is in front, as the framework's does.
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  return QApplication::activeWindow();
}

}  // namespace

int AfxQtMessageBoxPresenter(const MessageBoxRequest& request) {
  QWidget* owner = OwnerOf(request);
  QMessageBox box(owner);
  box.setWindowTitle(QString::fromStdString(request.caption));
  box.setTextFormat(Qt::PlainText);
  box.setText(QString::fromStdString(request.text));
  box.setIcon(IconOf(request.type));
  const std::vector<ButtonChoice> choices = ButtonsOf(request.type);
  QMessageBox::StandardButtons buttons;
  for (const ButtonChoice& choice : choices) buttons |= choice.button;
  box.setStandardButtons(buttons);
  const std::size_t defaultIndex = (request.type & MB_DEFMASK) >> 8;
  box.setDefaultButton(choices[defaultIndex < choices.size() ? defaultIndex : 0].button);
  // Escape and the close box answer Cancel where there is one, and OK in a box with only OK.
  for (const ButtonChoice& choice : choices) {
    if (choice.answer == IDCANCEL || choices.size() == 1) box.setEscapeButton(choice.button);
  }
  const auto clicked = static_cast<QMessageBox::StandardButton>(box.exec());
  if (owner) owner->activateWindow();
  for (const ButtonChoice& choice : choices) {
    if (choice.button == clicked) return choice.answer;
  }
  return IDCANCEL;
}

void AfxInstallQtMessageBoxPresenter() { AfxSetMessageBoxPresenter(AfxQtMessageBoxPresenter); }
