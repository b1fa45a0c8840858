// Drives the modal windows a test opens: while the code under test runs its modal loops, the
// driver polls for the window in front (a popup menu, a message box or a dialog), records it,
// and hands each new one to the next scripted step, which reads it and answers it. A window
// that no step is left for is recorded and closed, and everything ends at a deadline, so a
// test never hangs on a window nobody answers.
#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <deque>
#include <functional>
#include <vector>

struct SeenWindow {
  enum class Kind { Menu, MessageBox, Dialog };
  Kind kind;
  QString title;
  QString text;                            // a box's text
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QStringList buttons;                     // a box's buttons, as shown
  bool scripted = true;                    // false: no step was left for it
};

class ModalDriver {
 public:
  // A step gets the new window in front; it may act on it at once (the action is run from the
  // event loop, so it may open further modal windows).
  using Step = std::function<void(QWidget* window)>;

  ModalDriver& Then(Step step);
  // Runs body, which opens the first modal window and returns when its loops have ended.
  // Returns false when the deadline passed first.
  bool Run(const std::function<void()>& body, int deadlineMs = 20000);

  const std::vector<SeenWindow>& Seen() const { return seen_; }
  bool AllStepsUsed() const { return steps_.empty(); }

 private:
  void Poll();
  void CloseUnscripted(QWidget* window);

  std::deque<Step> steps_;
  std::vector<SeenWindow> seen_;
  QPointer<QWidget> current_;
  QPointer<QWidget> beneathMenu_;
  // Windows recorded so far, and one that came back to the front and has yet to stay there.
  std::vector<QPointer<QWidget>> known_;
  QPointer<QWidget> settling_;
  int settlingPolls_ = 0;
  bool currentIsMenu_ = false;
  bool timedOut_ = false;
};

// Common steps and readers.
QString ButtonText(const QString& text);  // without mnemonic markers
void ClickButton(QWidget* window, const QString& text);
void AnswerBox(QWidget* box, QMessageBox::StandardButton button = QMessageBox::Ok);
void PressKey(QWidget* window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Presses the key once the events queued so far (a menu's command, say) have been handled. A
// window that comes back to the front when its menu closes is not a new window for the driver,
// so a menu step that opens nothing ends its test with this.
void PressKeyLater(QWidget* window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// The texts of a window's labels, in window order.
QStringList LabelTexts(const QWidget* window);
