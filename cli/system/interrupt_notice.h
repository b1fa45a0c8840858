// While an update or a verify runs, Ctrl-C (SIGINT) or SIGTERM would end qm520 in the middle of
// writing the EEPROM without a word. The notice says what state the controller may be in and
// what to run, then the process ends by that signal as it would have (status 130 for Ctrl-C).
// On Windows (system_calls_win32.cpp) Ctrl-C, Ctrl-Break and closing the console do the same,
// and the process ends with STATUS_CONTROL_C_EXIT.
#pragma once

#include <csignal>
#include <string>

namespace qm520cli {

class InterruptNotice {
 public:
  // From now until the object ends, SIGINT and SIGTERM write text (one or more whole lines) to
  // file descriptor 2 first. One notice at a time.
  explicit InterruptNotice(std::string text);
  ~InterruptNotice();
  InterruptNotice(const InterruptNotice&) = delete;
  InterruptNotice& operator=(const InterruptNotice&) = delete;

 private:
  std::string text_;
#ifndef _WIN32
  struct sigaction previousInt_{};
  struct sigaction previousTerm_{};
#endif
};

// The notice of an interrupted update or verify of instance; terminal: a progress line may be
// open on stderr, so the notice starts on a line of its own.
std::string InterruptedPassesText(bool update, int instance, bool terminal);

}  // namespace qm520cli
