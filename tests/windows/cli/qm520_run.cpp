/*
 * Runs qm520.exe from a folder made for the run and gathers its exit code, its text and the driver
 * double's log into one Qm520Run. Both kinds of run set the double's environment variables first,
 * start the program, wait for it to end and only then read what it left. RunQm520 catches stdout
 * and stderr in two files, while RunQm520OnConsole reads both as one text from a console's screen.
 * Environment, console and standard handles belong to the whole test process, so runs must not
 * overlap.
 */
#include "tests/windows/cli/qm520_run.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

#include "platform/paths/utf8_paths.h"
#include "tests/windows/updater/double_host/double_folder.h"
#include "tests/windows/updater/program_process.h"

namespace qm520win {
namespace {

// "{folder}" in arguments replaced by the program's folder.
std::string Expanded(std::string arguments, const std::string& folder) {
  // Each search starts again at the front, so the folder's path must not itself hold "{folder}"; 8
  // is the length of that mark.
  for (std::size_t at; (at = arguments.find("{folder}")) != std::string::npos;) arguments.replace(at, 8, folder);
  return arguments;
}

// The child can use the handle only because it is marked inheritable here and CreateProcessW is
// told to pass handles on. The caller closes it.
HANDLE InheritableFile(const std::string& path) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
}

// The file's text with the line ends the C runtime's text mode writes ("\r\n") read as "\n".
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string raw{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::string text;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // Only a "\r" right before "\n" is dropped: "a\r\nb\rc" becomes "a\nb\rc".
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    text += raw[i];
  }
  return text;
}

void WaitForExit(PROCESS_INFORMATION& process, Qm520Run& run) {
  // A program that outlasts the limit is ended with exit code 1. TerminateProcess does not wait
  // for the end, so the second wait comes before the exit code is read.
  if (WaitForSingleObject(process.hProcess, kProgramWaitMs) == WAIT_TIMEOUT) TerminateProcess(process.hProcess, 1);
  WaitForSingleObject(process.hProcess, kProgramWaitMs);
  GetExitCodeProcess(process.hProcess, &run.exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

// The console's text up to its cursor (as UTF-8), each line without its trailing blanks.
std::string ConsoleText() {
  // CONOUT$ is the screen of the console this process is attached to, wherever its standard output
  // goes, so this must run before FreeConsole.
  HANDLE screen = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  std::string text;
  if (screen != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(screen, &info)) {
    // The cursor's own row is left out: with the cursor in row 3, rows 0 to 2 are read, so a last
    // line without a line end would be missing.
    for (SHORT y = 0; y < info.dwCursorPosition.Y; ++y) {
      std::wstring line(static_cast<std::size_t>(info.dwSize.X), L' ');
      DWORD read = 0;
      ReadConsoleOutputCharacterW(screen, line.data(), info.dwSize.X, COORD{0, y}, &read);
      line.resize(read);
      // In a blank row nothing is found, and npos + 1 wraps to 0, so the whole row is erased.
      line.erase(line.find_last_not_of(L' ') + 1);
      text += qmpaths::Utf8FromWide(line) + "\n";
    }
  }
  if (screen != INVALID_HANDLE_VALUE) CloseHandle(screen);
  return text;
}

// Holds the settings in this process's environment, which the child inherits, so it must live
// until the child has been started. The destructor removes the double's variables and puts TEMP
// and TMP back.
class DoubleEnvironment {
 public:
  DoubleEnvironment(DoubleFolder& folder, const DoubleSetup& setup) {
    // Zero becomes an empty string, which Set turns into an unset variable. The count of links
    // does not pass through here, so 0 links reaches the child as "0".
    const auto number = [](int value) { return value > 0 ? std::to_string(value) : std::string(); };
    if (!setup.tempName.empty()) {
      const std::wstring temp = Wide(folder.MakeFolder(setup.tempName));
      for (const wchar_t* name : {L"TEMP", L"TMP"}) {
        wchar_t saved[MAX_PATH + 1] = L"";
        // An unset variable is kept as an empty string, which the destructor turns back into
        // unset.
        savedTemp_.emplace_back(name, GetEnvironmentVariableW(name, saved, MAX_PATH + 1) > 0 ? saved : L"");
        SetEnvironmentVariableW(name, temp.c_str());
      }
    }
    Set("QM520_DOUBLE_LOG", folder.LogPath());
    Set("QM520_DOUBLE_CONTROLLERS", std::to_string(setup.links));
    Set("QM520_DOUBLE_WINUSB", number(setup.winusb));
    Set("QM520_DOUBLE_PLUG_AT", number(setup.plugAtListing));
    Set("QM520_DOUBLE_FAULT", setup.fault);
  }
  ~DoubleEnvironment() {
    for (const char* name : kNames) SetEnvironmentVariableA(name, nullptr);
    for (const auto& [name, value] : savedTemp_) SetEnvironmentVariableW(name, value.empty() ? nullptr : value.c_str());
  }

 private:
  static constexpr const char* kNames[] = {"QM520_DOUBLE_LOG", "QM520_DOUBLE_CONTROLLERS", "QM520_DOUBLE_WINUSB",
                                           "QM520_DOUBLE_PLUG_AT", "QM520_DOUBLE_FAULT"};
  static void Set(const char* name, const std::string& value) {
    SetEnvironmentVariableA(name, value.empty() ? nullptr : value.c_str());
  }
  std::vector<std::pair<const wchar_t*, std::wstring>> savedTemp_;
};

}  // namespace

Qm520Run RunQm520(const std::string& arguments, int controllers, const std::string& fault) {
  DoubleSetup setup;
  setup.links = controllers;
  setup.fault = fault;
  return RunQm520(arguments, setup);
}

Qm520Run RunQm520(const std::string& arguments, const DoubleSetup& setup) {
  Qm520Run run;
  DoubleFolder folder("qm520.exe", setup.folderName);
  if (!folder.Ready()) {
    std::printf("the folder %s could not be made: error %lu\n", folder.Path().c_str(), GetLastError());
    return run;
  }
  {
    const DoubleEnvironment environment(folder, setup);
    const std::string outPath = folder.Root() + "out.txt", errPath = folder.Root() + "err.txt";
    HANDLE out = InheritableFile(outPath), err = InheritableFile(errPath);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = INVALID_HANDLE_VALUE;
    startup.hStdOutput = out;
    startup.hStdError = err;
    run.folder = folder.Path();
    // CreateProcessW may write into the command line, so it needs a buffer of its own. The quotes
    // keep a program path with blanks, as in "Lab Data", one argument.
    std::wstring commandLine = Wide("\"" + folder.Program() + "\" " + Expanded(arguments, folder.Path()));
    PROCESS_INFORMATION process{};
    // No console: the output goes to the files alone, and no console host is started that
    // would inherit (and keep open) the files' handles.
    run.started = CreateProcessW(Wide(folder.Program()).c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                 DETACHED_PROCESS, nullptr, Wide(folder.Path()).c_str(), &startup, &process) != FALSE;
    if (!run.started) std::printf("qm520.exe did not start: error %lu\n", GetLastError());
    // The child holds its own copies of these handles, so ours can go before the wait.
    CloseHandle(out);
    CloseHandle(err);
    if (run.started) WaitForExit(process, run);
    run.out = ReadText(outPath);
    run.err = ReadText(errPath);
  }
  run.logRead = ReadDoubleLog(folder.LogPath(), run.log);
  return run;
}

Qm520Run RunQm520OnConsole(const std::string& arguments, int controllers) {
  DoubleSetup setup;
  setup.links = controllers;
  return RunQm520OnConsole(arguments, setup);
}

Qm520Run RunQm520OnConsole(const std::string& arguments, const DoubleSetup& setup) {
  Qm520Run run;
  DoubleFolder folder("qm520.exe", setup.folderName);
  if (!folder.Ready()) return run;
  run.folder = folder.Path();
  {
    const DoubleEnvironment environment(folder, setup);
    // A console of this process's own, which the program shares: this process reads it after
    // the program has ended. Its own standard handles are put back afterwards.
    const HANDLE saved[] = {GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE),
                            GetStdHandle(STD_ERROR_HANDLE)};
    // A process can have only one console, so AllocConsole fails unless the old one is let go
    // first.
    FreeConsole();
    if (AllocConsole()) {
      STARTUPINFOW startup{};
      startup.cb = sizeof startup;
      std::wstring commandLine = Wide("\"" + folder.Program() + "\" " + Expanded(arguments, folder.Path()));
      PROCESS_INFORMATION process{};
      run.consoleCodePageBefore = GetConsoleOutputCP();
      run.started = CreateProcessW(Wide(folder.Program()).c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                                   nullptr, Wide(folder.Path()).c_str(), &startup, &process) != FALSE;
      if (run.started) WaitForExit(process, run);
      run.consoleCodePageAfter = GetConsoleOutputCP();
      // Read while still attached: the console and its text go away once its last process has
      // left.
      run.out = ConsoleText();
      FreeConsole();
    }
    // AllocConsole may have pointed the standard handles at the new console, which is gone by now.
    SetStdHandle(STD_INPUT_HANDLE, saved[0]);
    SetStdHandle(STD_OUTPUT_HANDLE, saved[1]);
    SetStdHandle(STD_ERROR_HANDLE, saved[2]);
  }
  run.logRead = ReadDoubleLog(folder.LogPath(), run.log);
  return run;
}

}  // namespace qm520win
