// Starts an installed Qm520FirmwareUpdate.exe as the Start-menu entry does, with no driver:
// the library's box comes first, then the main dialog; the close box ends the program with
// exit code 0. Prints one line and exits 0 when all of it happened.
// Usage: installed_program_check.exe PATH
#include <windows.h>

#include <cstdio>
#include <string>

#include "tests/windows/updater/program_process.h"
#include "tests/windows/updater/window_driver.h"
#include "updater/resource.h"

int main(int argc, char** argv) {
  using namespace qm520win;
  if (argc != 2) {
    std::printf("usage: installed_program_check PATH\n");
    return 2;
  }
  Program program(argv[1]);
  if (!program.Started()) {
    std::printf("FAILED: %s did not start (error %lu)\n", argv[1], GetLastError());
    return 1;
  }
  HWND box = WaitForWindow(program.Id(), "qmUSB");
  const std::string boxText = box ? ItemText(box, 0xFFFF) : "";
  if (boxText != "Failed to open the USB driver.  Please check the USB connection status.") {
    std::printf("FAILED: no box of the library (saw \"%s\")\n", boxText.c_str());
    return 1;
  }
  PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  HWND dialog = WaitForWindow(program.Id(), "Qm520FirmwareUpdate");
  const std::string version = dialog ? ItemText(dialog, IDC_FIRMWARE_VERSION) : "";
  if (version != "Device not detected") {
    std::printf("FAILED: no main dialog (version line \"%s\")\n", version.c_str());
    return 1;
  }
  PressCloseBox(dialog);
  const DWORD code = program.WaitForExit();
  if (code != 0) {
    std::printf("FAILED: the program ended with %lu\n", code);
    return 1;
  }
  std::printf("installed program: started, showed the library's box and its dialog, ended with 0\n");
  return 0;
}
