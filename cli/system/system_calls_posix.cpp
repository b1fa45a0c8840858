/*
 * Gives qm520 its POSIX answers to what differs between systems: the command line, the terminal
 * test, the help and advice texts, the environment and a private temporary folder. The functions
 * share no state and can be called in any order.
 */
#include "cli/system/system_calls.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace qm520cli {

// Skips the program name; argc must be at least 1, or the range would end before it starts.
std::vector<std::string> ProgramArguments(int argc, char** argv) { return {argv + 1, argv + argc}; }

// The bytes of the program's text go out as they stand: the terminal's locale is UTF-8.
void PrepareOutput() {}

bool StderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

const char* HowWaitLooks() { return "hotplug events wake it, it does not poll"; }

const char* UsbTimeoutDescription() {
  return "Milliseconds each USB transfer may take (1 to 600000, default 3000; QM520_USB_TIMEOUT_MS)";
}

const char* DefaultFilesDescription() {
  return "Default files: Vend_Ax.hex and QM520I2.iic beside qm520, else in\n<folder of qm520>/../lib/qm520/.";
}

const char* NoAccessExitDescription() { return nullptr; }

const char* NoHotplugNote() {
  return "this system reports no hotplug events to libusb: looking at the bus every 0.2 s instead";
}

const char* NoControllerAdvice() {
  return "check its USB cable and its power; a controller with ids other than 04b4:8613 needs QM520_USB_IDS and a "
         "matching line in the udev rule 60-qm520-usb.rules";
}

// The 1 replaces a value already set. An empty value leaves the variable defined but empty, which
// ListedPlace takes as no list.
void SetEnvironment(const char* name, const std::string& value) { setenv(name, value.c_str(), 1); }

// Sets path on success and error on failure, leaving the other untouched.
bool CreatePrivateFolder(std::string& path, std::string& error) {
  namespace fs = std::filesystem;
  std::error_code code;
  fs::path base = fs::temp_directory_path(code);
  if (code) base = "/tmp";
  std::string pattern = (base / "qm520-update-XXXXXX").string();
  // mkdtemp overwrites the six X in place, so pattern must be writable and afterwards holds the
  // real name; the folder is open to its owner alone.
  if (!mkdtemp(pattern.data())) {
    error = "cannot create a temporary folder in " + base.string() + ": " + std::strerror(errno);
    return false;
  }
  path = pattern;
  return true;
}

SystemBoxCatcher::SystemBoxCatcher(std::function<void(const MessageBoxRequest&)> onBox) : onBox_(std::move(onBox)) {}

SystemBoxCatcher::~SystemBoxCatcher() = default;

}  // namespace qm520cli
