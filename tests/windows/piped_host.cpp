// A host program for tests of several programs on one controller: it loads the shipped
// qmUSB.dll from beside it, puts a WinUSB double under it whose transfers go to the piped
// controller that the command line names, answers the library's boxes (each one's text on stderr), and makes one qmEcho
// call. Its exit code is the value echoed (0 to 255) when the call succeeded, 256 plus the
// call's result when it did not, 300 when it could not start.
// Usage: piped_host.exe PIPE VALUE
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/windows/support/box_watcher.h"
#include "tests/windows/support/piped_controller.h"
#include "tests/windows/support/qmusb_module.h"
#include "tests/windows/support/winusb_double.h"

int main(int argc, char** argv) {
  constexpr int kCouldNotStart = 300;
  if (argc != 3) return kCouldNotStart;
  const std::string pipe = argv[1];
  const int value = std::atoi(argv[2]);
  qm520win::QmUsbModule module;
  if (!module.Complete()) return kCouldNotStart;
  qm520win::WinUsbDouble winusb;
  if (winusb.Attach(module.Handle()) == 0) return kCouldNotStart;
  winusb.CarryTransfers(qm520win::PipeCarrier(std::wstring(pipe.begin(), pipe.end())));
  qm520win::BoxWatcher boxes;
  int16_t echo = -1;
  const int16_t result = module.Exports().qmEcho(static_cast<int16_t>(value), &echo);
  for (const qm520win::SeenBox& box : boxes.Boxes()) std::fprintf(stderr, "piped_host: %s\n", box.text.c_str());
  return result == QMUSB_OK ? echo : 256 + result;
}
