/*
 * Records and answers message boxes from inside a thread's window hook. Activating a box leads
 * from OnCbt to See, which reads the box through the helpers here, stores the record and queues a
 * press of its first button. The set of open boxes keeps repeated activations to one record, until
 * destruction removes the handle.
 */
#include "tests/windows/support/box_watcher.h"

#include <cstring>

namespace qm520win {
namespace {

constexpr char kDialogClass[] = "#32770";

// A hook procedure gets no user pointer, so it finds its watcher here; being per thread, watchers
// on different threads stay apart.
thread_local BoxWatcher* t_watcher = nullptr;

std::string TextOf(HWND window) {
  char text[1024] = "";
  GetWindowTextA(window, text, sizeof text);
  return text;
}

}  // namespace

BoxIcon IconOf(HWND box) {
  struct Known {
    LPCSTR id;
    BoxIcon icon;
  };
  // LoadIconA with a null module returns shared system icons, so comparing handles is enough to
  // identify one.
  const Known known[] = {{IDI_EXCLAMATION, BoxIcon::Warning},
                         {IDI_HAND, BoxIcon::Error},
                         {IDI_ASTERISK, BoxIcon::Information},
                         {IDI_QUESTION, BoxIcon::Question}};
  for (HWND child = FindWindowExA(box, nullptr, "Static", nullptr); child != nullptr;
       child = FindWindowExA(box, child, "Static", nullptr)) {
    const LONG style = GetWindowLongA(child, GWL_STYLE);
    if ((style & SS_TYPEMASK) != SS_ICON || (style & WS_VISIBLE) == 0) continue;
    const auto shown = reinterpret_cast<HICON>(SendMessageA(child, STM_GETICON, 0, 0));
    if (shown == nullptr) continue;
    for (const Known& candidate : known) {
      if (shown == LoadIconA(nullptr, candidate.id)) return candidate.icon;
    }
    return BoxIcon::Other;
  }
  return BoxIcon::None;
}

std::vector<int> ButtonsOf(HWND box) {
  std::vector<int> buttons;
  // Ids 1 (IDOK) to 7 (IDNO) are tried in order, so a Yes/No box gives {6, 7}.
  for (int id = IDOK; id <= IDNO; ++id) {
    HWND button = GetDlgItem(box, id);
    // Some systems create every button and hide those the box does not use.
    if (button != nullptr && (GetWindowLongA(button, GWL_STYLE) & WS_VISIBLE) != 0) buttons.push_back(id);
  }
  return buttons;
}

BoxWatcher::BoxWatcher() {
  t_watcher = this;
  // The thread id limits the hook to boxes of the constructing thread.
  hook_ = SetWindowsHookExA(WH_CBT, &BoxWatcher::OnCbt, nullptr, GetCurrentThreadId());
}

BoxWatcher::~BoxWatcher() {
  if (hook_ != nullptr) UnhookWindowsHookEx(hook_);
  if (t_watcher == this) t_watcher = nullptr;
}

LRESULT CALLBACK BoxWatcher::OnCbt(int code, WPARAM wParam, LPARAM lParam) {
  BoxWatcher* watcher = t_watcher;
  const auto window = reinterpret_cast<HWND>(wParam);
  if (code == HCBT_ACTIVATE && watcher != nullptr && watcher->open_.count(window) == 0) {
    char className[32] = "";
    // A box has the dialog class and the text static; other dialogs are not boxes.
    if (GetClassNameA(window, className, sizeof className) != 0 && std::strcmp(className, kDialogClass) == 0 &&
        GetDlgItem(window, kBoxTextId) != nullptr) {
      watcher->open_.insert(window);
      watcher->See(window);
    }
  } else if (code == HCBT_DESTROYWND && watcher != nullptr) {
    watcher->open_.erase(window);  // the handle may name another window later
  }
  // A nonzero result would stop the activation or destruction, so the next hook's answer is passed
  // back.
  return CallNextHookEx(watcher != nullptr ? watcher->hook_ : nullptr, code, wParam, lParam);
}

void BoxWatcher::See(HWND box) {
  SeenBox seen;
  seen.caption = TextOf(box);
  seen.text = TextOf(GetDlgItem(box, kBoxTextId));
  seen.icon = IconOf(box);
  seen.owned = GetWindow(box, GW_OWNER) != nullptr;
  seen.buttons = ButtonsOf(box);
  boxes_.push_back(seen);
  const int answer = seen.buttons.empty() ? IDOK : seen.buttons.front();
  // Posted, not sent: the box is still being activated, and its own message loop takes the click
  // afterwards.
  PostMessageA(box, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(box, answer)));
}

}  // namespace qm520win
