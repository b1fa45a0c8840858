#include "cli/system/child_runs.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>

extern char** environ;

namespace qm520cli {

namespace {

// The children a signal goes on to; the highest instance is 64, so 65 at most run at once.
constexpr std::size_t kMaxChildren = 65;
std::array<std::atomic<pid_t>, kMaxChildren> g_children{};
std::atomic<int> g_received{0};

extern "C" void PassOnSignal(int signal) {
  g_received.store(signal);
  for (auto& child : g_children) {
    const pid_t pid = child.load();
    if (pid > 0) kill(pid, signal);
  }
}

void Track(pid_t pid) {
  for (auto& child : g_children) {
    pid_t free = 0;
    if (child.compare_exchange_strong(free, pid)) return;
  }
}

void Untrack(pid_t pid) {
  for (auto& child : g_children) {
    pid_t known = pid;
    if (child.compare_exchange_strong(known, 0)) return;
  }
}

struct sigaction g_previousInt {}, g_previousTerm{};

int ExitStatusOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

// This process's environment for a child, with kProgressLinesVariable as wanted.
std::vector<std::string> ChildEnvironment(bool progressLines) {
  const std::string key = std::string(kProgressLinesVariable) + "=";
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::string(*entry).rfind(key, 0) != 0) environment.emplace_back(*entry);
  }
  if (progressLines) environment.push_back(key + "1");
  return environment;
}

// Starts one child with its stdout and stderr on pipes of ours. False with the reason.
bool Start(const std::string& program, ChildRun& run, std::vector<std::string>& environment, std::string& why) {
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    why = std::strerror(errno);
    return false;
  }
  if (pipe2(err, O_CLOEXEC) != 0) {
    why = std::strerror(errno);
    close(out[0]);
    close(out[1]);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  std::vector<std::string> argvStorage{program};
  argvStorage.insert(argvStorage.end(), run.args.begin(), run.args.end());
  std::vector<char*> argv;
  for (auto& arg : argvStorage) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  const int spawned = posix_spawn(&run.pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  close(err[1]);
  if (spawned != 0) {
    why = "cannot run " + program + ": " + std::strerror(spawned);
    close(out[0]);
    close(err[0]);
    run.pid = -1;
    return false;
  }
  Track(run.pid);
  // A signal that came before the child was known still reaches it.
  if (const int signal = g_received.load()) kill(run.pid, signal);
  run.outFd = out[0];
  run.errFd = err[0];
  return true;
}

// Reads what is there; false at the end of the stream.
bool ReadSome(int fd, std::string& into) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      into.append(buffer, static_cast<std::size_t>(n));
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    return false;
  }
}

void PassOnLines(std::size_t index, ChildRun& run, bool ended, const ChildLineSink& onLine) {
  std::size_t start = 0;
  for (std::size_t end; (end = run.errPartial.find('\n', start)) != std::string::npos; start = end + 1) {
    run.errLines.push_back(run.errPartial.substr(start, end - start));
    onLine(index, run.errLines.back());
  }
  run.errPartial.erase(0, start);
  if (ended && !run.errPartial.empty()) {
    run.errLines.push_back(run.errPartial);
    run.errPartial.clear();
    onLine(index, run.errLines.back());
  }
}

// Starts every run; one that cannot start ends at once with 127 and the reason as its line.
void StartAll(const std::string& program, std::vector<ChildRun>& runs, std::vector<std::string> environment,
              const ChildLineSink& onLine) {
  for (std::size_t i = 0; i < runs.size(); ++i) {
    std::string why;
    if (!Start(program, runs[i], environment, why)) {
      runs[i].exitStatus = 127;
      runs[i].errPartial = "qm520: " + why;
      PassOnLines(i, runs[i], true, onLine);
    }
  }
}

// The pipes still open, each with its run and whether it is the run's stderr.
struct OpenPipes {
  std::vector<pollfd> watched;
  std::vector<std::pair<std::size_t, bool>> owners;
};

OpenPipes PipesOf(const std::vector<ChildRun>& runs) {
  OpenPipes pipes;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (runs[i].outFd >= 0) {
      pipes.watched.push_back({runs[i].outFd, POLLIN, 0});
      pipes.owners.emplace_back(i, false);
    }
    if (runs[i].errFd >= 0) {
      pipes.watched.push_back({runs[i].errFd, POLLIN, 0});
      pipes.owners.emplace_back(i, true);
    }
  }
  return pipes;
}

// Reads what one of the run's pipes has (stderr's whole lines go to onLine), closing it at its
// end; once both are closed, waits for the child and keeps its exit status.
void ReadPipe(std::size_t index, ChildRun& run, bool isErr, const ChildLineSink& onLine) {
  int& fd = isErr ? run.errFd : run.outFd;
  const bool open = ReadSome(fd, isErr ? run.errPartial : run.out);
  if (isErr) PassOnLines(index, run, !open, onLine);
  if (!open) {
    close(fd);
    fd = -1;
  }
  if (run.outFd < 0 && run.errFd < 0 && run.pid > 0) {
    int status = 0;
    while (waitpid(run.pid, &status, 0) < 0 && errno == EINTR) {
    }
    Untrack(run.pid);
    run.exitStatus = ExitStatusOf(status);
    run.pid = -1;
  }
}

}  // namespace

StopSignals::StopSignals() {
  g_received.store(0);
  struct sigaction action {};
  action.sa_handler = PassOnSignal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a wait in progress ends, so that the caller sees the signal soon.
  sigaction(SIGINT, &action, &g_previousInt);
  sigaction(SIGTERM, &action, &g_previousTerm);
}

StopSignals::~StopSignals() {
  sigaction(SIGINT, &g_previousInt, nullptr);
  sigaction(SIGTERM, &g_previousTerm, nullptr);
}

int StopSignals::Received() { return g_received.load(); }

std::string OwnProgram() {
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : self.string();
}

void RunChildren(const std::string& program, std::vector<ChildRun>& runs, const ChildLineSink& onLine,
                 bool progressLines) {
  // Ignored here, ignored in the children: an update whose parent was killed must not end by its
  // next line on the pipe, in the middle of writing the EEPROM. Its lines are lost; it finishes.
  std::signal(SIGPIPE, SIG_IGN);
  StartAll(program, runs, ChildEnvironment(progressLines), onLine);
  for (;;) {
    OpenPipes pipes = PipesOf(runs);
    if (pipes.watched.empty()) break;
    if (poll(pipes.watched.data(), pipes.watched.size(), -1) < 0) continue;  // a signal: passed on already
    for (std::size_t w = 0; w < pipes.watched.size(); ++w) {
      if (pipes.watched[w].revents == 0) continue;
      const auto [index, isErr] = pipes.owners[w];
      ReadPipe(index, runs[index], isErr, onLine);
    }
  }
}

}  // namespace qm520cli
