// Drives the modal windows a test opens on its own thread, as the Qt tests' modal driver does:
// a thread-local WH_CBT hook sees every window that is activated, and a thread timer (which
// every modal loop of the thread dispatches) hands each change of the window in front (a
// message box or a dialog, new or come back) to the next scripted step. A new window that no
// step is left for is recorded and closed, and everything is closed at a deadline, so a test
// never waits for a person.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "tests/windows/support/box_watcher.h"

namespace qm520win {

struct FrontWindow {
  enum class Kind { Box, Dialog };
  HWND hwnd = nullptr;
  Kind kind = Kind::Dialog;
  std::string caption;
  std::string text;  // a box's text
  BoxIcon icon = BoxIcon::None;
  std::vector<int> buttons;  // a box's buttons, by id
  HWND owner = nullptr;
  bool scripted = true;  // false: no step was left for it
};

class WindowDriver {
 public:
  // A step gets the window in front. It acts by posting messages, so that what it starts runs
  // from the modal loop once the step has returned.
  using Step = std::function<void(const FrontWindow& window)>;

  WindowDriver();
  ~WindowDriver();
  WindowDriver(const WindowDriver&) = delete;
  WindowDriver& operator=(const WindowDriver&) = delete;

  WindowDriver& Then(Step step);
  // Runs body, which opens the first modal window and returns when its loops have ended.
  // Returns false when the deadline passed first (every window is then closed).
  bool Run(const std::function<void()>& body, DWORD deadlineMs = 30000);

  // Each new window that came to the front, in order.
  const std::vector<FrontWindow>& Seen() const { return seen_; }
  bool AllStepsUsed() const { return steps_.empty(); }
  // A quit message was left in the thread's queue when body returned (it is removed).
  bool QuitPosted() const { return quitPosted_; }

 private:
  static LRESULT CALLBACK OnCbt(int code, WPARAM wParam, LPARAM lParam);
  static void CALLBACK OnTimer(HWND, UINT, UINT_PTR, DWORD);
  void Poll();
  HWND Front() const;

  HHOOK hook_ = nullptr;
  UINT_PTR timer_ = 0;
  std::deque<Step> steps_;
  std::vector<FrontWindow> seen_;
  std::vector<HWND> activated_;  // windows in the order they were last activated
  std::vector<HWND> known_;
  HWND current_ = nullptr;
  DWORD deadline_ = 0;
  bool timedOut_ = false;
  bool inStep_ = false;
  bool quitPosted_ = false;
};

// Readers and actions for steps.
std::string WindowText(HWND window);
std::string ItemText(HWND dialog, int id);
// Presses a button as a click does: its command reaches the dialog from the loop.
void PressButton(HWND dialog, int id);
// Sends a command as a menu item does.
void PostCommand(HWND dialog, UINT id);
// A key pressed on the control that has the focus (the dialog when none has).
void PressKey(HWND dialog, UINT virtualKey);
// Closes a window through its close box.
void PressCloseBox(HWND window);

}  // namespace qm520win
