/* Calls every export as a host program does with nothing but qmusb.h. Compiled as C and C++ for
 * the MSVC and mingw targets: each must compile cleanly and need exactly the ten symbols that
 * qmUSB.lib defines (the caller-cleans convention's names). */
#include "qmusb.h"

#ifdef __cplusplus
extern "C" int qmusb_header_check(int16_t *block);
#endif

int qmusb_header_check(int16_t *block) {
  int failed = 0;
  failed |= qmEcho(1, block);
  failed |= qmQuery(block);
  failed |= qmReset();
  failed |= qmZero();
  failed |= qmStepDn();
  failed |= qmStepUp();
  failed |= qmGoto(2);
  failed |= qmWrEeprom(block);
  failed |= qmRdEeprom(block);
  failed |= qmDevice(3);
  return failed;
}
