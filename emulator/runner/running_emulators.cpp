/*
 * Lets a process find this user's emulator runners and have them power-cycle their controllers,
 * through one small text file per runner and SIGUSR1. A RunningEmulatorNote writes the file, named
 * by process id, when it is made and again after each power cycle. PowerCycleRunningEmulators
 * takes its targets from the environment variable or the folder, reads each note, signals the
 * runner and polls the note until the count differs. That count is the only answer, so PowerCycled
 * must be called once the work is done, not before.
 */
#include "emulator/runner/running_emulators.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace qm520emu {
namespace {

constexpr const char* kProcessName = "qm520-emu";
// How long a runner may take to answer a power cycle: it does so as soon as it takes the signal.
constexpr auto kAnswerWithin = std::chrono::seconds(10);

struct Note {
  pid_t pid = 0;
  unsigned powerCycles = 0;
  std::string program;
};

std::optional<pid_t> ParsePid(const std::string& text) {
  // At most nine digits keep the value below one billion, so neither strtol nor the cast can
  // overflow. Taking digits alone also turns away the folder's dot entries and the 123.new of an
  // unfinished Write.
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  const long value = std::strtol(text.c_str(), nullptr, 10);
  // kill would take 0 as the caller's whole process group.
  if (value <= 0) return std::nullopt;
  return static_cast<pid_t>(value);
}

std::optional<Note> ReadNote(const std::string& folder, pid_t pid) {
  std::ifstream in(folder + "/" + std::to_string(pid));
  Note note;
  note.pid = pid;
  std::string word;
  if (!(in >> word >> note.powerCycles) || word != "power-cycles") return std::nullopt;
  // Skips the newline after the count; otherwise getline would return the empty rest of that line.
  in.ignore(1);
  std::getline(in, note.program);
  return note;
}

// The process is a runner of this user's (and not one that merely has its old number).
bool IsRunningEmulator(pid_t pid) {
  // Signal 0 delivers nothing and only tests that the process exists and may be signalled.
  if (kill(pid, 0) != 0) return false;
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  return std::getline(comm, name) && name == kProcessName;
}

std::vector<pid_t> NotedRunners(const std::string& folder) {
  std::vector<pid_t> pids;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return pids;
  while (const dirent* entry = readdir(dir)) {
    if (const auto pid = ParsePid(entry->d_name)) pids.push_back(*pid);
  }
  closedir(dir);
  return pids;
}

// The program as a line shows it: a long command (sh -c SCRIPT, say) cut short.
std::string Shortened(const std::string& program) {
  constexpr std::size_t kShown = 60;
  return program.size() <= kShown ? program : program.substr(0, kShown) + "...";
}

// Signals the runner and waits until its note counts one more power cycle.
bool PowerCycle(const std::string& folder, const Note& before) {
  // SIGUSR1 ends a process that has no handler for it, hence the IsRunningEmulator test the caller
  // makes first.
  if (kill(before.pid, SIGUSR1) != 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + kAnswerWithin;
  while (std::chrono::steady_clock::now() < deadline) {
    const auto now = ReadNote(folder, before.pid);
    // Any change counts, so a cycle asked for at the same moment from another terminal also
    // satisfies this wait.
    if (now && now->powerCycles != before.powerCycles) return true;
    if (!IsRunningEmulator(before.pid)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace

std::optional<std::string> RunningEmulatorsFolder(std::string& why) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string folder = runtime != nullptr && *runtime == '/'
                                 ? std::string(runtime) + "/qm520-emu"
                                 : "/tmp/qm520-emu-" + std::to_string(getuid());
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    why = "cannot make " + folder + ": " + std::strerror(errno);
    return std::nullopt;
  }
  // Another user's folder (in /tmp, say) must not take our notes, nor hand us theirs.
  struct stat status {};
  // lstat judges a symbolic link itself, so a link to a good folder is refused too. Mode 0755
  // fails because 0755 & 077 leaves 055; 0700 leaves 0.
  if (lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != getuid() ||
      (status.st_mode & 077) != 0) {
    why = folder + " is not a folder of this user's alone";
    return std::nullopt;
  }
  return folder;
}

RunningEmulatorNote::RunningEmulatorNote(std::string folder, const std::vector<std::string>& command)
    : path_(std::move(folder) + "/" + std::to_string(getpid())) {
  for (const auto& word : command) program_ += (program_.empty() ? "" : " ") + word;
  // ReadNote takes the program from a single line.
  for (char& c : program_)
    if (c == '\n') c = ' ';
  Write();
}

RunningEmulatorNote::~RunningEmulatorNote() { unlink(path_.c_str()); }

void RunningEmulatorNote::PowerCycled() {
  ++powerCycles_;
  Write();
}

void RunningEmulatorNote::Write() const {
  const std::string fresh = path_ + ".new";
  {
    std::ofstream out(fresh, std::ios::trunc);
    out << "power-cycles " << powerCycles_ << "\n" << program_ << "\n";
    // On a failed write the old note stays, so a waiting PowerCycle sees no new count.
    if (!out.flush()) return;
  }
  std::rename(fresh.c_str(), path_.c_str());
}

int PowerCycleRunningEmulators() {
  std::string why;
  const auto folder = RunningEmulatorsFolder(why);
  if (!folder) {
    std::fprintf(stderr, "qm520-emu: %s: no running emulator can be found\n", why.c_str());
    return 1;
  }
  std::vector<pid_t> targets;
  const char* own = std::getenv(kRunnerPidVariable);
  if (own != nullptr && *own != '\0') {
    const auto pid = ParsePid(own);
    if (!pid) {
      std::fprintf(stderr, "qm520-emu: %s=%s is no process id\n", kRunnerPidVariable, own);
      return 1;
    }
    targets.push_back(*pid);
  } else {
    targets = NotedRunners(*folder);
  }

  int done = 0, failed = 0;
  for (const pid_t pid : targets) {
    const auto note = ReadNote(*folder, pid);
    if (!note || !IsRunningEmulator(pid)) {
      // A runner that was killed leaves its note behind.
      if (own == nullptr || *own == '\0') {
        unlink((*folder + "/" + std::to_string(pid)).c_str());
        // A stale note counts neither as done nor as failed, so a folder of nothing else ends in
        // the message that no emulator is running.
        continue;
      }
      std::fprintf(stderr, "qm520-emu: the emulator %d (%s) is not running\n", static_cast<int>(pid), kRunnerPidVariable);
      return 1;
    }
    if (PowerCycle(*folder, *note)) {
      std::printf("qm520-emu: power-cycled the controllers of qm520-emu %d (running %s)\n", static_cast<int>(pid),
                  Shortened(note->program).c_str());
      ++done;
    } else {
      std::fprintf(stderr, "qm520-emu: qm520-emu %d (running %s) did not answer the power cycle\n",
                   static_cast<int>(pid), Shortened(note->program).c_str());
      ++failed;
    }
  }
  std::fflush(stdout);
  if (done == 0 && failed == 0) {
    std::fprintf(stderr,
                 "qm520-emu: no emulator is running (start one with: qm520-emu [OPTIONS] -- PROGRAM)\n");
    return 1;
  }
  return failed == 0 ? 0 : 1;
}

}  // namespace qm520emu
