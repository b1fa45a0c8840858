// A Windows program started as a user starts it (its own folder as the working folder), and
// its top-level windows found from outside. Every wait is bounded.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "platform/paths/utf8_paths.h"

namespace qm520win {

constexpr DWORD kProgramWaitMs = 20000;

// UTF-16 from UTF-8, for the wide calls the tests make with names in any script.
inline std::wstring Wide(const std::string& text) { return qmpaths::WideFromUtf8(text); }

class Program {
 public:
  explicit Program(const std::string& path);  // UTF-8
  ~Program();  // ends the program when it still runs
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  bool Started() const { return started_; }
  DWORD Id() const { return info_.dwProcessId; }
  // The exit code, or STILL_ACTIVE when it did not end in time.
  DWORD WaitForExit() const;

 private:
  PROCESS_INFORMATION info_{};
  bool started_ = false;
};

// The visible top-level window of the process with this caption, waited for.
HWND WaitForWindow(DWORD processId, const char* caption);
// The visible top-level windows of the process, but `except`.
std::vector<HWND> VisibleWindows(DWORD processId, HWND except = nullptr);

}  // namespace qm520win
