// One update through the shipped Qm520FirmwareUpdate.exe over the driver double: the program,
// its two files and the shipped library are copied into a folder of their own, with the
// double's qmUSB.dll (double_host/) in front of the library; the program is started, its
// Update button pressed, every box it shows answered with OK up to the closing notice, and
// the program closed. The double's record of the run is read back.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "tests/windows/support/box_watcher.h"
#include "tests/windows/updater/double_host/double_log.h"

namespace qm520win {

struct ShippedUpdate {
  bool started = false;
  std::string version;  // the firmware version line before the update
  // Each box's caption and text (its icon is the other process's handle, not comparable here).
  std::vector<SeenBox> boxes;
  std::string status;  // the status line after the closing notice
  DWORD exitCode = STILL_ACTIVE;
  bool logRead = false;
  DoubleRun log;
};

// fault: "" or what QM520_DOUBLE_FAULT takes ("mismatch:A", "unplug:K"); folderName: the name
// (UTF-8) of the program's folder, as DoubleFolder takes it.
ShippedUpdate RunShippedUpdate(const std::string& fault = "", const std::string& folderName = "");

}  // namespace qm520win
