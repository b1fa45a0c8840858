/* A C host program as its authors would write it for Windows: qmusb.h, linked with the import
 * library qmUSB.lib, run with no driver installed. Binds by name through the import library
 * and by ordinal through GetProcAddress; needs no message box (qmDevice shows none). */
#include <stdio.h>
#include <windows.h>

#include "qmusb.h"

typedef int16_t(QMUSB_CALL *DeviceFunction)(int16_t instance);

static int failures = 0;

static void check(int ok, const char *what) {
  if (!ok) {
    printf("FAILED: %s\n", what);
    ++failures;
  }
}

int main(void) {
  static const char *const names[10] = {"qmEcho",   "qmQuery",  "qmReset", "qmZero",     "qmStepDn",
                                        "qmStepUp", "qmGoto",   "qmWrEeprom", "qmRdEeprom", "qmDevice"};
  HMODULE library = GetModuleHandleA("qmUSB.dll");
  DeviceFunction byOrdinal;
  int i;

  check(library != NULL, "qmUSB.dll is loaded with the program");
  for (i = 0; i < 10; ++i) {
    FARPROC named = GetProcAddress(library, names[i]);
    check(named != NULL && named == GetProcAddress(library, MAKEINTRESOURCEA(i + 1)), names[i]);
  }

  check(qmDevice(65) == QMUSB_REFUSED, "qmDevice(65) is refused");
  check(qmDevice(0) == QMUSB_NO_SUCH_CONTROLLER, "without a driver qmDevice(0) finds no controller");
  /* Through void (*)(void), the one cast between function types that says "any function". */
  byOrdinal = (DeviceFunction)(void (*)(void))GetProcAddress(library, MAKEINTRESOURCEA(10));
  check(byOrdinal != NULL && byOrdinal(3) == QMUSB_NO_SUCH_CONTROLLER, "qmDevice bound by ordinal 10");

  if (failures == 0) printf("host: all checks passed\n");
  return failures == 0 ? 0 : 1;
}
