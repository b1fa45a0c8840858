#include "tests/windows/cli/qm520_run.h"

#include <fstream>
#include <iterator>

#include "tests/windows/updater/double_host/double_folder.h"
#include "tests/windows/updater/program_process.h"

namespace qm520win {
namespace {

HANDLE InheritableFile(const std::string& path) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
}

// The file's text with the line ends the C runtime's text mode writes ("\r\n") read as "\n".
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string raw{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::string text;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    text += raw[i];
  }
  return text;
}

}  // namespace

Qm520Run RunQm520(const std::string& arguments, int controllers, const std::string& fault) {
  Qm520Run run;
  const DoubleFolder folder("qm520.exe");
  if (!folder.Ready()) return run;
  SetEnvironmentVariableA("QM520_DOUBLE_LOG", folder.LogPath().c_str());
  SetEnvironmentVariableA("QM520_DOUBLE_CONTROLLERS", std::to_string(controllers).c_str());
  SetEnvironmentVariableA("QM520_DOUBLE_FAULT", fault.empty() ? nullptr : fault.c_str());
  const std::string outPath = folder.Path() + "out.txt", errPath = folder.Path() + "err.txt";
  HANDLE out = InheritableFile(outPath), err = InheritableFile(errPath);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = INVALID_HANDLE_VALUE;
  startup.hStdOutput = out;
  startup.hStdError = err;
  std::string commandLine = "\"" + folder.Program() + "\" " + arguments;
  PROCESS_INFORMATION process{};
  run.started = CreateProcessA(folder.Program().c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                               folder.Path().c_str(), &startup, &process) != FALSE;
  CloseHandle(out);
  CloseHandle(err);
  if (run.started) {
    if (WaitForSingleObject(process.hProcess, kProgramWaitMs) == WAIT_TIMEOUT) TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, kProgramWaitMs);
    GetExitCodeProcess(process.hProcess, &run.exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  for (const char* name : {"QM520_DOUBLE_LOG", "QM520_DOUBLE_CONTROLLERS", "QM520_DOUBLE_FAULT"}) {
    SetEnvironmentVariableA(name, nullptr);
  }
  run.out = ReadText(outPath);
  run.err = ReadText(errPath);
  run.logRead = ReadDoubleLog(folder.LogPath(), run.log);
  return run;
}

}  // namespace qm520win
