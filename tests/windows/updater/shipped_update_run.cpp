/*
 * Plays the user for one update and gathers what was seen. The fault and log path reach the
 * program through environment variables, which it inherits at its start, so they are set first.
 * Boxes are then answered one at a time until the notice, and the log is read after the program
 * has ended.
 */
#include "tests/windows/updater/shipped_update_run.h"

#include "tests/windows/updater/double_host/double_folder.h"
#include "tests/windows/updater/program_process.h"
#include "tests/windows/updater/window_driver.h"
#include "updater/resource.h"

namespace qm520win {
namespace {

constexpr char kNoticeCaption[] = "INFORMATION";
// The boxes of one update: three passes with a box or two each, and the notice.
constexpr int kMaxBoxes = 12;

// Waits for a window of the process other than the dialog; null when none came in time or the
// process ended.
HWND WaitForBox(DWORD processId, HWND dialog) {
  for (const DWORD start = GetTickCount(); GetTickCount() - start < kProgramWaitMs; Sleep(20)) {
    const std::vector<HWND> windows = VisibleWindows(processId, dialog);
    if (!windows.empty()) return windows.front();
    // With the dialog gone no further box is expected, so the wait ends early.
    if (!IsWindow(dialog)) return nullptr;
  }
  return nullptr;
}

void WaitUntilGone(HWND window) {
  for (const DWORD start = GetTickCount(); IsWindow(window) && GetTickCount() - start < kProgramWaitMs;) Sleep(20);
}

}  // namespace

ShippedUpdate RunShippedUpdate(const std::string& fault, const std::string& folderName) {
  ShippedUpdate run;
  const DoubleFolder folder("Qm520FirmwareUpdate.exe", folderName);
  if (!folder.Ready()) return run;
  const std::string logPath = folder.LogPath();
  SetEnvironmentVariableA("QM520_DOUBLE_LOG", logPath.c_str());
  // Null removes the variable, so a fault from an earlier run is not inherited.
  SetEnvironmentVariableA("QM520_DOUBLE_FAULT", fault.empty() ? nullptr : fault.c_str());
  {
    Program program(folder.Program());
    run.started = program.Started();
    HWND dialog = run.started ? WaitForWindow(program.Id(), "Qm520FirmwareUpdate") : nullptr;
    if (dialog == nullptr) return run;
    run.version = ItemText(dialog, IDC_FIRMWARE_VERSION);
    PressButton(dialog, IDC_UPDATE);
    while (static_cast<int>(run.boxes.size()) < kMaxBoxes) {
      HWND box = WaitForBox(program.Id(), dialog);
      if (box == nullptr) break;
      SeenBox seen;
      seen.caption = WindowText(box);
      seen.text = ItemText(box, kBoxTextId);
      run.boxes.push_back(seen);
      // Posting returns at once, without waiting for the other process to handle the click.
      PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
      // Without this wait the next round could find the same box still open and record it twice.
      WaitUntilGone(box);
      if (run.boxes.back().caption == kNoticeCaption) break;
    }
    // Read before the close box is pressed, while the dialog's controls still exist.
    run.status = ItemText(dialog, IDC_STATUS);
    PressCloseBox(dialog);
    run.exitCode = program.WaitForExit();
  }
  SetEnvironmentVariableA("QM520_DOUBLE_LOG", nullptr);
  SetEnvironmentVariableA("QM520_DOUBLE_FAULT", nullptr);
  run.logRead = ReadDoubleLog(logPath, run.log);
  return run;
}

}  // namespace qm520win
