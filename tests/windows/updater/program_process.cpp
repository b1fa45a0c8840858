/*
 * Starts a program, ends it if it outlives its object, and finds its windows by filtering the
 * desktop's top-level ones by process. WaitForWindow polls VisibleWindows until a caption matches
 * or the time limit passes.
 */
#include "tests/windows/updater/program_process.h"

#include "tests/windows/updater/window_driver.h"

namespace qm520win {
namespace {

struct FindArgs {
  DWORD processId;
  HWND except;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectWindow(HWND window, LPARAM lParam) {
  auto* args = reinterpret_cast<FindArgs*>(lParam);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == args->processId && window != args->except && IsWindowVisible(window)) args->found.push_back(window);
  return TRUE;
}

}  // namespace

Program::Program(const std::string& path) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  std::wstring commandLine = Wide("\"" + path + "\"");
  // The trailing backslash is kept. A path without one makes npos + 1 wrap to 0 and leaves the
  // folder empty.
  const std::string folder = path.substr(0, path.rfind('\\') + 1);
  started_ = CreateProcessW(Wide(path).c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            Wide(folder).c_str(), &startup, &info_) != FALSE;
}

Program::~Program() {
  if (!started_) return;
  if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) {
    // Termination is asynchronous, so a second wait lets the process really end before its handles
    // are closed.
    TerminateProcess(info_.hProcess, 1);
    WaitForSingleObject(info_.hProcess, kProgramWaitMs);
  }
  CloseHandle(info_.hThread);
  CloseHandle(info_.hProcess);
}

DWORD Program::WaitForExit() const {
  if (!started_) return STILL_ACTIVE;
  WaitForSingleObject(info_.hProcess, kProgramWaitMs);
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(info_.hProcess, &code);
  return code;
}

std::vector<HWND> VisibleWindows(DWORD processId, HWND except) {
  FindArgs args{processId, except, {}};
  EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&args));
  return args.found;
}

HWND WaitForWindow(DWORD processId, const char* caption) {
  // Unsigned subtraction survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
  for (const DWORD start = GetTickCount(); GetTickCount() - start < kProgramWaitMs; Sleep(20)) {
    for (HWND window : VisibleWindows(processId)) {
      if (WindowText(window) == caption) return window;
    }
  }
  return nullptr;
}

}  // namespace qm520win
