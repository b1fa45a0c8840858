// Sees every message box that the calling thread shows, through a thread-local WH_CBT hook:
// when a box is first activated, its caption, text, icon and buttons are recorded and its first
// button is pressed, so that the code under test goes on as if a person had answered.
// Needs a Wine prefix with a graphics driver (Wine's null driver is enough): without one the
// system shows no box and MessageBoxA fails at once.
#pragma once

#include <windows.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace qm520win {

enum class BoxIcon { None, Warning, Error, Information, Question, Other };

inline void PrintTo(BoxIcon icon, std::ostream* out) {
  static const char* const kNames[] = {"None", "Warning", "Error", "Information", "Question", "Other"};
  *out << kNames[static_cast<int>(icon)];
}

struct SeenBox {
  std::string caption;
  std::string text;
  BoxIcon icon = BoxIcon::None;
  std::vector<int> buttons;  // IDOK, IDCANCEL, ... in the order of their ids
  bool owned = false;        // the box has an owner window
};

// Readers of a message box, for the watcher and for the window tests' driver alike. A control
// counts as shown by its own WS_VISIBLE flag: the box itself may not be visible yet when the
// watcher reads it.
constexpr int kBoxTextId = 0xFFFF;  // the static that holds a message box's text
// The system icon the box shows: the first shown icon static's.
BoxIcon IconOf(HWND box);
// The buttons the box shows, by id in the order of their ids.
std::vector<int> ButtonsOf(HWND box);

class BoxWatcher {
 public:
  BoxWatcher();
  ~BoxWatcher();
  BoxWatcher(const BoxWatcher&) = delete;
  BoxWatcher& operator=(const BoxWatcher&) = delete;

  bool Installed() const { return hook_ != nullptr; }
  std::vector<SeenBox> Boxes() const { return boxes_; }
  void Clear() { boxes_.clear(); }

 private:
  static LRESULT CALLBACK OnCbt(int code, WPARAM wParam, LPARAM lParam);
  void See(HWND box);

  HHOOK hook_ = nullptr;
  std::vector<SeenBox> boxes_;
  std::set<HWND> open_;  // boxes seen and not yet destroyed: activated again, they stay one box
};

}  // namespace qm520win
