#include "tests/windows/updater/shipped_update_run.h"

#include "tests/windows/support/qmusb_module.h"
#include "tests/windows/updater/program_process.h"
#include "tests/windows/updater/window_driver.h"
#include "updater/resource.h"

namespace qm520win {
namespace {

constexpr char kNoticeCaption[] = "INFORMATION";
// The boxes of one update: three passes with a box or two each, and the notice.
constexpr int kMaxBoxes = 12;

bool Copy(const std::string& from, const std::string& to) { return CopyFileA(from.c_str(), to.c_str(), FALSE); }

constexpr const char* kCopies[] = {"Qm520FirmwareUpdate.exe", "Vend_Ax.hex", "QM520I2.iic", "qmusb_shipped.dll",
                                   "qmUSB.dll", "double.log"};

void RemoveFolder(const std::string& folder) {
  for (const char* name : kCopies) DeleteFileA((folder + name).c_str());
  RemoveDirectoryA(folder.c_str());
}

bool PrepareFolder(const std::string& folder) {
  CreateDirectoryA(folder.c_str(), nullptr);
  const std::string shipped = ProgramFolder();
  return Copy(shipped + "Qm520FirmwareUpdate.exe", folder + "Qm520FirmwareUpdate.exe") &&
         Copy(shipped + "Vend_Ax.hex", folder + "Vend_Ax.hex") && Copy(shipped + "QM520I2.iic", folder + "QM520I2.iic") &&
         Copy(shipped + "qmUSB.dll", folder + "qmusb_shipped.dll") &&
         Copy(shipped + "driver-double\\qmUSB.dll", folder + "qmUSB.dll");
}

// Waits for a window of the process other than the dialog; null when none came in time or the
// process ended.
HWND WaitForBox(DWORD processId, HWND dialog) {
  for (const DWORD start = GetTickCount(); GetTickCount() - start < kProgramWaitMs; Sleep(20)) {
    const std::vector<HWND> windows = VisibleWindows(processId, dialog);
    if (!windows.empty()) return windows.front();
    if (!IsWindow(dialog)) return nullptr;
  }
  return nullptr;
}

void WaitUntilGone(HWND window) {
  for (const DWORD start = GetTickCount(); IsWindow(window) && GetTickCount() - start < kProgramWaitMs;) Sleep(20);
}

}  // namespace

std::string ShippedUpdateFolder() {
  char temp[MAX_PATH] = "";
  GetTempPathA(MAX_PATH, temp);
  return std::string(temp) + "qm520-shipped-" + std::to_string(GetCurrentProcessId()) + "\\";
}

ShippedUpdate RunShippedUpdate(const std::string& fault) {
  ShippedUpdate run;
  const std::string folder = ShippedUpdateFolder();
  if (!PrepareFolder(folder)) {
    RemoveFolder(folder);
    return run;
  }
  const std::string logPath = folder + "double.log";
  DeleteFileA(logPath.c_str());
  SetEnvironmentVariableA("QM520_DOUBLE_LOG", logPath.c_str());
  SetEnvironmentVariableA("QM520_DOUBLE_FAULT", fault.empty() ? nullptr : fault.c_str());
  {
    Program program(folder + "Qm520FirmwareUpdate.exe");
    run.started = program.Started();
    HWND dialog = run.started ? WaitForWindow(program.Id(), "Qm520FirmwareUpdate") : nullptr;
    if (dialog == nullptr) {
      RemoveFolder(folder);  // the program is ended first, as it goes out of scope
      return run;
    }
    run.version = ItemText(dialog, IDC_FIRMWARE_VERSION);
    PressButton(dialog, IDC_UPDATE);
    while (static_cast<int>(run.boxes.size()) < kMaxBoxes) {
      HWND box = WaitForBox(program.Id(), dialog);
      if (box == nullptr) break;
      SeenBox seen;
      seen.caption = WindowText(box);
      seen.text = ItemText(box, kBoxTextId);
      run.boxes.push_back(seen);
      PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
      WaitUntilGone(box);
      if (run.boxes.back().caption == kNoticeCaption) break;
    }
    run.status = ItemText(dialog, IDC_STATUS);
    PressCloseBox(dialog);
    run.exitCode = program.WaitForExit();
  }
  SetEnvironmentVariableA("QM520_DOUBLE_LOG", nullptr);
  SetEnvironmentVariableA("QM520_DOUBLE_FAULT", nullptr);
  run.logRead = ReadDoubleLog(logPath, run.log);
  RemoveFolder(folder);
  return run;
}

}  // namespace qm520win
