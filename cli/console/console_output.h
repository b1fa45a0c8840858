// qm520's stderr: whole lines, and on a terminal one progress line that is redrawn in place and
// ended before any other line is written.
#pragma once

#include <ostream>
#include <string>

namespace qm520cli {

// How much qm520 says on stderr besides its errors: -q drops progress and notes, -v adds what it
// works on (the controller, the files, the transfer timeout).
enum class Verbosity { Quiet, Normal, Verbose };

class ConsoleOutput {
 public:
  // progressLines: the progress a terminal gets, but as whole lines, one per redraw (for the
  // qm520 that update --all runs per controller, whose lines it shows on its own terminal).
  ConsoleOutput(std::ostream& err, bool terminal, bool progressLines = false)
      : err_(err), terminal_(terminal || progressLines), progressLines_(progressLines) {}
  ConsoleOutput(const ConsoleOutput&) = delete;
  ConsoleOutput& operator=(const ConsoleOutput&) = delete;

  bool Terminal() const { return terminal_; }
  void SetVerbosity(Verbosity verbosity) { verbosity_ = verbosity; }
  bool Quiet() const { return verbosity_ == Verbosity::Quiet; }
  bool Verbose() const { return verbosity_ == Verbosity::Verbose; }
  // The stream itself, for output that keeps its own lines (several progress lines at once).
  std::ostream& Stream() { return err_; }
  // One line; an open progress line is ended first.
  void Line(const std::string& text);
  // A line of progress: dropped when quiet.
  void Progress(const std::string& text);
  // Terminal only: replaces the progress line with text (nothing when quiet).
  void Redraw(const std::string& text);
  // Ends the progress line, keeping its last text on screen.
  void EndRedraw();

 private:
  std::ostream& err_;
  bool terminal_;
  bool progressLines_;
  bool redrawing_ = false;
  Verbosity verbosity_ = Verbosity::Normal;
};

// A box's text as one line: line ends become single spaces, trailing ones are dropped.
std::string OneLine(const std::string& text);

}  // namespace qm520cli
