// Running emulators, as other programs find them: each runner keeps a note of itself in a folder
// of its user's, so that `qm520-emu --power-cycle` can power-cycle its controllers from any
// terminal, without its process id, and know when it has.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace qm520emu {

// The variable that tells a program started by the runner which runner that is.
constexpr const char* kRunnerPidVariable = "QM520_EMU_PID";

// $XDG_RUNTIME_DIR/qm520-emu, else /tmp/qm520-emu-UID; made (mode 0700) when missing. Nothing
// when it cannot be made, or is not a folder of this user's alone; `why` then says which.
std::optional<std::string> RunningEmulatorsFolder(std::string& why);

// This runner's note, FOLDER/PID: the power cycles it has done and the program it runs. Written
// whole each time (a new file renamed into place), removed when the runner ends.
class RunningEmulatorNote {
 public:
  RunningEmulatorNote(std::string folder, const std::vector<std::string>& command);
  ~RunningEmulatorNote();
  RunningEmulatorNote(const RunningEmulatorNote&) = delete;
  RunningEmulatorNote& operator=(const RunningEmulatorNote&) = delete;

  // After the controllers were power-cycled: the count in the note goes up by one.
  void PowerCycled();

 private:
  void Write() const;

  std::string path_;
  std::string program_;
  unsigned powerCycles_ = 0;
};

// qm520-emu --power-cycle: power-cycles the controllers of the runner named by QM520_EMU_PID (a
// program started by a runner reaches its own), else of every runner of this user's, and waits
// until each says it has. One line per runner on stdout; returns the exit status (0 done, 1 no
// runner found or one that did not answer).
int PowerCycleRunningEmulators();

}  // namespace qm520emu
