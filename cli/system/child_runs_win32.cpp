// qm520.exe running copies of itself on Windows: each child gets pipes for its stdout and
// stderr, read by a thread each; stderr lines go to onLine one at a time as they come. Ctrl-C
// and Ctrl-Break reach the children through the console they share, so StopSignals only keeps
// this process from ending before they have (and remembers that one came).
#include <windows.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <functional>
#include <optional>

#include "cli/system/child_runs.h"
#include "platform/paths/utf8_paths.h"

namespace qm520cli {
namespace {

// The signal numbers the POSIX side reports, for the same events.
constexpr int kSigInt = 2;
constexpr int kSigBreak = 21;  // SIGBREAK in the C runtime

std::atomic<int> g_received{0};

BOOL WINAPI RememberStop(DWORD event) {
  g_received.store(event == CTRL_BREAK_EVENT ? kSigBreak : kSigInt);
  return TRUE;  // this process goes on until its children have ended
}

// A command-line argument quoted as the C runtime reads it back.
std::string Quoted(const std::string& argument) {
  if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(2 * backslashes, '\\');
  return quoted + "\"";
}

std::string ReadAll(HANDLE pipe, const std::function<void(const char*, std::size_t)>& chunk) {
  char buffer[4096];
  DWORD read = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &read, nullptr) && read > 0) chunk(buffer, read);
  CloseHandle(pipe);
  return {};
}

// kProgressLinesVariable as the children are to inherit it, while this lives; then as it was.
class ProgressLinesSetting {
 public:
  explicit ProgressLinesSetting(bool progressLines)
      : hadSetting_(GetEnvironmentVariableA(kProgressLinesVariable, saved_, sizeof saved_) > 0) {
    SetEnvironmentVariableA(kProgressLinesVariable, progressLines ? "1" : nullptr);
  }
  ~ProgressLinesSetting() { SetEnvironmentVariableA(kProgressLinesVariable, hadSetting_ ? saved_ : nullptr); }
  ProgressLinesSetting(const ProgressLinesSetting&) = delete;
  ProgressLinesSetting& operator=(const ProgressLinesSetting&) = delete;

 private:
  char saved_[8] = "";
  bool hadSetting_;
};

// A started child: its process and the read ends of its stdout and stderr pipes.
struct StartedChild {
  HANDLE process = nullptr;
  HANDLE outRead = nullptr;
  HANDLE errRead = nullptr;
};

// Starts one child with its stdout and stderr on pipes of ours. Nothing, with exit status 127
// and the reason as the run's one stderr line, when it cannot start.
std::optional<StartedChild> StartChild(const std::string& program, ChildRun& run) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
  if (!CreatePipe(&outRead, &outWrite, &inherit, 0) || !CreatePipe(&errRead, &errWrite, &inherit, 0)) {
    run.exitStatus = 127;
    run.errLines.push_back("qm520: cannot make a pipe for a child: error " + std::to_string(GetLastError()));
    return std::nullopt;
  }
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = outWrite;
  startup.hStdError = errWrite;
  std::string commandLine = Quoted(program);
  for (const std::string& argument : run.args) commandLine += " " + Quoted(argument);
  // The program and its arguments are UTF-8: the wide call passes any name on unchanged.
  std::wstring wideLine = qmpaths::WideFromUtf8(commandLine);
  PROCESS_INFORMATION process{};
  const bool started = CreateProcessW(qmpaths::WideFromUtf8(program).c_str(), wideLine.data(), nullptr, nullptr, TRUE,
                                      0, nullptr, nullptr, &startup, &process) != FALSE;
  const DWORD error = GetLastError();
  CloseHandle(outWrite);
  CloseHandle(errWrite);
  if (!started) {
    CloseHandle(outRead);
    CloseHandle(errRead);
    run.exitStatus = 127;
    run.errLines.push_back("qm520: cannot start " + program + ": error " + std::to_string(error));
    return std::nullopt;
  }
  CloseHandle(process.hThread);
  return StartedChild{process.hProcess, outRead, errRead};
}

// Reads a child's stderr to its end, each line (without its line end) into the run's lines and
// to onLine, one line at a time across the children.
void ReadErrLines(std::size_t index, ChildRun& run, HANDLE errRead, const ChildLineSink& onLine, std::mutex& sinkMutex) {
  const auto passOn = [&] {
    const std::lock_guard lock(sinkMutex);
    run.errLines.push_back(run.errPartial);
    if (onLine) onLine(index, run.errPartial);
    run.errPartial.clear();
  };
  ReadAll(errRead, [&](const char* data, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) {
      if (data[k] == '\r') continue;
      if (data[k] != '\n') {
        run.errPartial += data[k];
        continue;
      }
      passOn();
    }
  });
  if (!run.errPartial.empty()) passOn();
}

// Waits for the child and keeps its exit status.
void CollectExit(ChildRun& run, HANDLE process) {
  WaitForSingleObject(process, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(process, &code);
  CloseHandle(process);
  // A child ended by Ctrl-C reads as the shell would give it (128 + SIGINT).
  run.exitStatus = code == static_cast<DWORD>(STATUS_CONTROL_C_EXIT) ? 128 + kSigInt : static_cast<int>(code);
}

}  // namespace

StopSignals::StopSignals() {
  g_received.store(0);
  SetConsoleCtrlHandler(RememberStop, TRUE);
}

StopSignals::~StopSignals() { SetConsoleCtrlHandler(RememberStop, FALSE); }

int StopSignals::Received() { return g_received.load(); }

std::string OwnProgram() { return qmpaths::OwnProgramPath(MAX_PATH).value_or(std::string()); }

void RunChildren(const std::string& program, std::vector<ChildRun>& runs, const ChildLineSink& onLine,
                 bool progressLines) {
  std::mutex sinkMutex;
  std::vector<std::thread> readers;
  std::vector<HANDLE> processes(runs.size(), nullptr);
  {
    // The children inherit this process's environment, with kProgressLinesVariable as wanted.
    const ProgressLinesSetting setting(progressLines);
    for (std::size_t i = 0; i < runs.size(); ++i) {
      ChildRun& run = runs[i];
      const auto child = StartChild(program, run);
      if (!child) continue;
      processes[i] = child->process;
      readers.emplace_back([&run, out = child->outRead] {
        ReadAll(out, [&run](const char* data, std::size_t n) { run.out.append(data, n); });
      });
      readers.emplace_back([&run, err = child->errRead, i, &onLine, &sinkMutex] {
        ReadErrLines(i, run, err, onLine, sinkMutex);
      });
    }
  }
  for (std::thread& reader : readers) reader.join();
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (processes[i] != nullptr) CollectExit(runs[i], processes[i]);
  }
}

}  // namespace qm520cli
