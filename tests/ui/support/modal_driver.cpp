/*
 * A 5 ms timer ticks inside whatever event loop the body is running, so the script advances while
 * Run itself is blocked in its call to body. Each tick compares the front window with what earlier
 * ticks left behind, tells a new window from one that was merely uncovered, records it and queues
 * the next step. Steps run from the event loop after the tick has returned, so the same timer
 * keeps ticking in modal loops that a step opens. The free functions at the end are the steps'
 * tools.
 */
#include "tests/ui/support/modal_driver.h"

#include <algorithm>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include "platform/ui/qt/afx_qt.h"

ModalDriver& ModalDriver::Then(Step step) {
  steps_.push_back(std::move(step));
  return *this;
}

bool ModalDriver::Run(const std::function<void()>& body, int deadlineMs) {
  // Only the tracking state starts afresh: steps_ and seen_ carry over, so a second Run appends to
  // the windows of the first.
  timedOut_ = false;
  current_ = nullptr;
  beneathMenu_ = nullptr;
  currentIsMenu_ = false;
  known_.clear();
  settling_ = nullptr;
  QTimer poller;
  poller.setInterval(5);
  QObject::connect(&poller, &QTimer::timeout, [this] { Poll(); });
  QTimer deadline;
  deadline.setSingleShot(true);
  QObject::connect(&deadline, &QTimer::timeout, [this] {
    timedOut_ = true;
    // Ends whatever modal loops still run; their windows close with them.
    for (int i = 0; i < 20 && QApplication::activeModalWidget(); ++i) {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->done(0);
      else break;
    }
    AfxPostQuitMessage(0);
  });
  poller.start();
  deadline.start(deadlineMs);
  body();
  poller.stop();
  deadline.stop();
  return !timedOut_;
}

void ModalDriver::Poll() {
  // An open popup does not replace the active modal widget, so it has to be asked for first.
  QWidget* front = QApplication::activePopupWidget();
  if (!front) front = QApplication::activeModalWidget();
  if (!front || !front->isVisible() || front == current_) return;
  const bool isMenu = qobject_cast<QMenu*>(front) != nullptr;
  // A window coming back to the front when its menu closes is not a new window.
  if (!isMenu && currentIsMenu_ && front == beneathMenu_) {
    current_ = front;
    currentIsMenu_ = false;
    return;
  }
  // A window that comes back to the front when a box over it closes may only be passing
  // through on the way to the next box: it counts as new once it has stayed in front a while.
  const bool returning = std::find(known_.begin(), known_.end(), front) != known_.end();
  if (returning && !isMenu) {
    constexpr int kSettlePolls = 4;
    if (settling_ != front) {
      settling_ = front;
      settlingPolls_ = 0;
      return;
    }
    // The first sighting sets the count to 0, the next three return and the fifth counts as new,
    // about 20 ms later. The window is then recorded again and takes a step of its own.
    if (++settlingPolls_ < kSettlePolls) return;
  }
  settling_ = nullptr;
  // QPointer entries turn null when their window dies, so a new window at a reused address is not
  // mistaken for a returning one.
  known_.emplace_back(front);
  // A submenu opened from a menu leaves beneathMenu_ on the window under the first one.
  if (isMenu && !currentIsMenu_) beneathMenu_ = current_;
  current_ = front;
  currentIsMenu_ = isMenu;

  SeenWindow seen{SeenWindow::Kind::Dialog, front->windowTitle(), {}, QMessageBox::NoIcon, {}, true};
  if (isMenu) {
    seen.kind = SeenWindow::Kind::Menu;
    for (QAction* action : front->actions()) {
      if (!action->isSeparator()) seen.buttons << action->text();
    }
  } else if (auto* box = qobject_cast<QMessageBox*>(front)) {
    seen.kind = SeenWindow::Kind::MessageBox;
    seen.text = box->text();
    seen.icon = box->icon();
    for (QAbstractButton* button : box->buttons()) seen.buttons << ButtonText(button->text());
  }
  if (steps_.empty()) {
    seen.scripted = false;
    seen_.push_back(seen);
    QPointer<QWidget> target = front;
    QTimer::singleShot(0, [this, target] {
      if (target) CloseUnscripted(target);
    });
    return;
  }
  seen_.push_back(seen);
  Step step = std::move(steps_.front());
  steps_.pop_front();
  QPointer<QWidget> target = front;
  QTimer::singleShot(0, [step, target] {
    if (target) step(target);
  });
}

void ModalDriver::CloseUnscripted(QWidget* window) {
  if (auto* menu = qobject_cast<QMenu*>(window)) menu->close();
  else PressKey(window, Qt::Key_Escape);
}

QString ButtonText(const QString& text) {
  QString shown = text;
  return shown.remove(u'&');
}

void ClickButton(QWidget* window, const QString& text) {
  for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
    if (ButtonText(button->text()) == text) {
      button->click();
      return;
    }
  }
  qWarning("no button \"%s\" in \"%s\"", qPrintable(text), qPrintable(window->windowTitle()));
}

// A box without that button stays open, and the run then lasts until the deadline.
void AnswerBox(QWidget* box, QMessageBox::StandardButton button) {
  if (auto* messageBox = qobject_cast<QMessageBox*>(box)) {
    if (QAbstractButton* found = messageBox->button(button)) found->click();
  }
}

void PressKey(QWidget* window, int key, Qt::KeyboardModifiers modifiers) {
  QWidget* target = window->focusWidget() ? window->focusWidget() : window;
  QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
}

void PressKeyLater(QWidget* window, int key, Qt::KeyboardModifiers modifiers) {
  QPointer<QWidget> target = window;
  QMetaObject::invokeMethod(
      window, [target, key, modifiers] { if (target) PressKey(target, key, modifiers); }, Qt::QueuedConnection);
}

QStringList LabelTexts(const QWidget* window) {
  QStringList texts;
  for (const QLabel* label : window->findChildren<QLabel*>()) {
    // Labels that show a picture, such as a message box's icon, are left out.
    if (label->pixmap().isNull()) texts << label->text();
  }
  return texts;
}
