// qm520 running copies of itself, one per controller (the library's handle and instance are the
// process's own, so each controller gets a process): started at once, their stdout kept, their
// stderr passed on line by line as it comes, and their exit statuses collected.
#pragma once

#include <functional>
#include <string>
#ifndef _WIN32
#include <sys/types.h>
#endif
#include <vector>

namespace qm520cli {

struct ChildRun {
  std::vector<std::string> args;  // after the program name
  std::string out;                // everything it wrote on stdout
  std::vector<std::string> errLines;
  int exitStatus = -1;  // as a shell gives it: the exit status, or 128 + the signal that ended it

#ifndef _WIN32
  pid_t pid = -1;
#endif
  int outFd = -1;
  int errFd = -1;
  std::string errPartial;
};

// "1" in a child's environment: its progress comes as a line per percent, as a terminal would
// show it, instead of a line per pass.
inline constexpr char kProgressLinesVariable[] = "QM520_PROGRESS_LINES";

using ChildLineSink = std::function<void(std::size_t child, const std::string& line)>;

// While it lives, SIGINT and SIGTERM do not end this process: they go on to the children that
// RunChildren runs (each ends its own way, an update with its notice) and are remembered.
class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;
  // The signal that came, 0 for none.
  static int Received();
};

// The running program's own file (/proc/self/exe; on Windows its module's file,
// child_runs_win32.cpp), empty when it cannot be read.
std::string OwnProgram();

// Starts program once per run, all at once, and returns when every one has ended. From then on
// this process and its children ignore SIGPIPE, so that a child whose parent was killed still
// completes its update. onLine gets
// each line a child writes on stderr (line end left out) as it comes. A child that cannot be
// started gets exit status 127 and its reason as its one stderr line.
// progressLines: the children report their progress per percent (kProgressLinesVariable).
void RunChildren(const std::string& program, std::vector<ChildRun>& runs, const ChildLineSink& onLine,
                 bool progressLines = false);

}  // namespace qm520cli
