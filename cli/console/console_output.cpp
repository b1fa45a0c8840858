/*
 * Writes whole lines and one redrawn progress line to the same stream; redrawing_ notes that a
 * progress line is still open, so Line can end it before writing its own text.
 */
#include "cli/console/console_output.h"

namespace qm520cli {

void ConsoleOutput::Line(const std::string& text) {
  EndRedraw();
  err_ << text << '\n' << std::flush;
}

void ConsoleOutput::Progress(const std::string& text) {
  if (!Quiet()) Line(text);
}

void ConsoleOutput::Redraw(const std::string& text) {
  if (!terminal_ || Quiet()) return;
  if (progressLines_) {
    err_ << text << '\n' << std::flush;
    return;
  }
  // Carriage return, then erase to the end of the line.
  err_ << "\r\033[K" << text << std::flush;
  redrawing_ = true;
}

void ConsoleOutput::EndRedraw() {
  if (!redrawing_) return;
  err_ << '\n' << std::flush;
  redrawing_ = false;
}

std::string OneLine(const std::string& text) {
  std::string line;
  bool pendingSpace = false;
  for (const char c : text) {
    if (c == '\n' || c == '\r') {
      // The space waits for the next character: "a\r\n\nb" becomes "a b", while leading and
      // trailing line ends leave nothing.
      pendingSpace = !line.empty();
      continue;
    }
    if (pendingSpace && c != ' ') line += ' ';
    pendingSpace = false;
    line += c;
  }
  return line;
}

}  // namespace qm520cli
