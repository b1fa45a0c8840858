#include "tests/windows/updater/window_driver.h"

#include <algorithm>
#include <cstring>

namespace qm520win {
namespace {

constexpr UINT kKeyF1Message = 0x004D;  // WM_KEYF1, which the SDK's headers leave out
thread_local WindowDriver* t_driver = nullptr;

bool IsDialogClass(HWND window) {
  char className[32] = "";
  return GetClassNameA(window, className, sizeof className) != 0 && std::strcmp(className, "#32770") == 0;
}

FrontWindow Describe(HWND window) {
  FrontWindow front;
  front.hwnd = window;
  front.caption = WindowText(window);
  front.owner = GetWindow(window, GW_OWNER);
  // A message box is a dialog with its text static; the framework's dialogs have none.
  HWND text = GetDlgItem(window, kBoxTextId);
  front.kind = text ? FrontWindow::Kind::Box : FrontWindow::Kind::Dialog;
  if (text) {
    front.text = WindowText(text);
    front.icon = IconOf(window);
    front.buttons = ButtonsOf(window);
  }
  return front;
}

void CloseUnscripted(const FrontWindow& window) {
  if (window.kind == FrontWindow::Kind::Box) {
    const int answer = window.buttons.empty() ? IDOK : window.buttons.back();
    PostMessageA(window.hwnd, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED), 0);
  } else {
    PressCloseBox(window.hwnd);
  }
}

}  // namespace

WindowDriver::WindowDriver() {
  t_driver = this;
  hook_ = SetWindowsHookExA(WH_CBT, &WindowDriver::OnCbt, nullptr, GetCurrentThreadId());
}

WindowDriver::~WindowDriver() {
  if (timer_) KillTimer(nullptr, timer_);
  if (hook_) UnhookWindowsHookEx(hook_);
  if (t_driver == this) t_driver = nullptr;
}

WindowDriver& WindowDriver::Then(Step step) {
  steps_.push_back(std::move(step));
  return *this;
}

LRESULT CALLBACK WindowDriver::OnCbt(int code, WPARAM wParam, LPARAM lParam) {
  WindowDriver* driver = t_driver;
  if (driver && code == HCBT_ACTIVATE) {
    const auto window = reinterpret_cast<HWND>(wParam);
    if (IsDialogClass(window)) {
      auto& order = driver->activated_;
      order.erase(std::remove(order.begin(), order.end(), window), order.end());
      order.push_back(window);
    }
  }
  return CallNextHookEx(driver ? driver->hook_ : nullptr, code, wParam, lParam);
}

void CALLBACK WindowDriver::OnTimer(HWND, UINT, UINT_PTR, DWORD) {
  if (t_driver) t_driver->Poll();
}

HWND WindowDriver::Front() const {
  for (auto it = activated_.rbegin(); it != activated_.rend(); ++it) {
    if (IsWindow(*it) && IsWindowVisible(*it) && IsWindowEnabled(*it)) return *it;
  }
  return nullptr;
}

void WindowDriver::Poll() {
  if (inStep_) return;
  if (GetTickCount() - deadline_ < 0x80000000u) {
    // Past the deadline: close whatever is still open, innermost first.
    timedOut_ = true;
    for (auto it = activated_.rbegin(); it != activated_.rend(); ++it) {
      if (IsWindow(*it)) CloseUnscripted(Describe(*it));
    }
    return;
  }
  HWND front = Front();
  if (!front || front == current_) return;
  current_ = front;
  FrontWindow window = Describe(front);
  const bool isNew = std::find(known_.begin(), known_.end(), front) == known_.end();
  if (isNew) known_.push_back(front);
  if (steps_.empty()) {
    if (isNew) {
      window.scripted = false;
      seen_.push_back(window);
      CloseUnscripted(window);
    }
    return;
  }
  if (isNew) seen_.push_back(window);
  Step step = std::move(steps_.front());
  steps_.pop_front();
  inStep_ = true;
  step(window);
  inStep_ = false;
}

bool WindowDriver::Run(const std::function<void()>& body, DWORD deadlineMs) {
  timedOut_ = false;
  current_ = nullptr;
  deadline_ = GetTickCount() + deadlineMs;
  timer_ = SetTimer(nullptr, 0, 10, &WindowDriver::OnTimer);
  body();
  KillTimer(nullptr, timer_);
  timer_ = 0;
  MSG message;
  quitPosted_ = false;
  while (PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) quitPosted_ = true;
  // Whatever the body left queued (a timer tick, a posted command) does not reach the next run.
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) quitPosted_ = true;
  }
  return !timedOut_;
}

std::string WindowText(HWND window) {
  if (!window) return {};
  const int length = GetWindowTextLengthA(window);
  std::string text(static_cast<std::size_t>(length > 0 ? length : 0) + 1, '\0');
  const int copied = GetWindowTextA(window, text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
  return text;
}

std::string ItemText(HWND dialog, int id) { return WindowText(GetDlgItem(dialog, id)); }

void PressButton(HWND dialog, int id) {
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

void PostCommand(HWND dialog, UINT id) { PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, 0), 0); }

void PressKey(HWND dialog, UINT virtualKey) {
  HWND focus = GetFocus();
  HWND target = focus && (focus == dialog || IsChild(dialog, focus)) ? focus : dialog;
  PostMessageA(target, WM_KEYDOWN, virtualKey, 1);
  // For F1 from the keyboard the system posts WM_KEYF1 after the key, which the window's
  // default procedure turns into WM_HELP; for a posted key it does not, so the driver posts it
  // as the system would. (Keyboard input through SendInput would go to whichever window of the
  // session is in front, another test program's as well.)
  if (virtualKey == VK_F1) PostMessageA(target, kKeyF1Message, 0, 0);
  PostMessageA(target, WM_KEYUP, virtualKey, 0xC0000001);
}

void PressCloseBox(HWND window) { PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0); }

}  // namespace qm520win
