// The few calls of qm520 that differ between Linux and Windows, in one place each:
// system_calls_posix.cpp and system_calls_win32.cpp (with the Windows versions of
// SystemNodeAccess and InterruptNotice as well).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/core/afx_core.h"

namespace qm520cli {

// The program's arguments (argv without the program), as UTF-8 text: on Windows read from the
// wide command line, as argv holds them in the ANSI code page with '?' for every character
// outside it.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Makes what the program writes read right where it goes. Its text is UTF-8 everywhere; on
// Windows a console is switched to the UTF-8 code page for the run (and back at its end),
// while files and pipes get the UTF-8 bytes as they stand.
void PrepareOutput();

// Whether standard error is a terminal where the progress line is redrawn in place (on Windows a
// console that takes escape sequences).
bool StderrIsTerminal();

// The advice of "no controller attached": what to check on this system.
const char* NoControllerAdvice();

// How wait finds a controller that comes, for its --help: by hotplug events, or by listing.
const char* HowWaitLooks();

// What --usb-timeout changes here, for the help.
const char* UsbTimeoutDescription();

// Where update and verify find their default files here, for the help: one sentence.
const char* DefaultFilesDescription();

// The help's meaning of exit 6 here, or null for the exit table's (Windows never gives it).
const char* NoAccessExitDescription();

// The note qm520 gives on stderr when it has to look at the bus over and over for want of
// hotplug events, or null where that is the only way (Windows).
const char* NoHotplugNote();

// Sets an environment variable of this process, for the library to read.
void SetEnvironment(const char* name, const std::string& value);

// Creates a private folder "qm520-update-XXXXXX" in the temporary folder; false with the
// reason in error.
bool CreatePrivateFolder(std::string& path, std::string& error);

// The message boxes the system itself shows for this thread while the object lives: on
// Windows qmUSB.dll shows its messages with MessageBoxA, past the process's own presenter; each
// such box is handed to onBox and answered with OK before it waits for a click. Nothing on
// Linux, where the library's boxes reach the presenter.
class SystemBoxCatcher {
 public:
  explicit SystemBoxCatcher(std::function<void(const MessageBoxRequest&)> onBox);
  ~SystemBoxCatcher();
  SystemBoxCatcher(const SystemBoxCatcher&) = delete;
  SystemBoxCatcher& operator=(const SystemBoxCatcher&) = delete;

 private:
  std::function<void(const MessageBoxRequest&)> onBox_;
  void* hook_ = nullptr;
};

}  // namespace qm520cli
