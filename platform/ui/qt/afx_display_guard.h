// Qt ends a program that cannot reach a display with a multi-line fatal message and an abort.
// While the application object is being built, a DisplayGuard holds Qt's messages back; if the
// platform cannot start, the program ends with one line that says it needs a graphical display
// (and how to give it a virtual one) and exit status 1. Otherwise the held messages go on to
// Qt's handler when the guard ends.
#pragma once

#include <string>

class DisplayGuard {
 public:
  explicit DisplayGuard(std::string programName);
  ~DisplayGuard();
  DisplayGuard(const DisplayGuard&) = delete;
  DisplayGuard& operator=(const DisplayGuard&) = delete;
};

// The line shown when no display can be reached, given the DISPLAY setting (null when unset).
std::string NoDisplayMessage(const std::string& programName, const char* display);
