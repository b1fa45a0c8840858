// One run of the shipped qm520.exe over the driver double, from a folder of its own
// (DoubleFolder), as a script runs it: its arguments, its standard output and error into files,
// its exit code, and the double's record of the run.
#pragma once

#include <windows.h>

#include <string>

#include "tests/windows/updater/double_host/double_log.h"

namespace qm520win {

struct Qm520Run {
  bool started = false;
  DWORD exitCode = STILL_ACTIVE;
  std::string out, err;  // with "\n" line ends (the program writes "\r\n")
  std::string folder;    // the program's folder (UTF-8, with its trailing backslash)
  UINT consoleCodePageBefore = 0, consoleCodePageAfter = 0;  // on a console: its output code page
  bool logRead = false;
  DoubleRun log;
};

// The controllers a run finds (see double_host.cpp).
struct DoubleSetup {
  int links = 1;         // behind the driver's links
  int winusb = 0;        // bound to WinUSB
  std::string fault;     // as QM520_DOUBLE_FAULT takes it
  int plugAtListing = 0; // the WinUSB controllers come at this request for the device list
  std::string folderName; // the program's folder (UTF-8), as DoubleFolder takes it
  std::string tempName;   // when set, TEMP and TMP name a folder of this name (UTF-8)
};

// "{folder}" in arguments stands for the program's folder, with its trailing backslash.
Qm520Run RunQm520(const std::string& arguments, const DoubleSetup& setup);
// controllers: how many the driver double has; fault: as QM520_DOUBLE_FAULT takes it.
Qm520Run RunQm520(const std::string& arguments, int controllers = 1, const std::string& fault = "");

// The same with the program's standard handles on a console of its own, as in a cmd window:
// out then holds the console's text when the program ended, line by line with the trailing
// blanks of each line cut, and err stays empty.
Qm520Run RunQm520OnConsole(const std::string& arguments, int controllers = 1);
Qm520Run RunQm520OnConsole(const std::string& arguments, const DoubleSetup& setup);

}  // namespace qm520win
