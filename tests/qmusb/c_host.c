/* A host program in C, as a user writes one: built against the public header only and run
 * under the emulator runner. Exits 0 when every result is what the library promises. */
#include <stdio.h>
#include <string.h>

#include <qmusb.h>

/* Counts failed checks across the whole run and decides the exit status. */
static int failures = 0;

/* Reports a failure and carries on, so one run shows every broken check. */
static void expect(int condition, const char* what) {
  if (!condition) {
    printf("host: FAILED %s\n", what);
    ++failures;
  }
}

int main(int argc, char** argv) {
  int16_t info[8];
  int16_t echo = 0;
  /* The last value does not fit in a byte; 0x1FF must come back from the EEPROM as 0xFF. */
  const int16_t values[8] = {1, 2, 3, 4, 5, 6, 7, 0x1FF};
  int16_t back[8];
  int major = 1, minor = 1;
  /* Without an argument the expected firmware is 1.1; a malformed one exits with 2, apart from the
     1 of a failed check. */
  if (argc > 1 && sscanf(argv[1], "%d.%d", &major, &minor) != 2) return 2;
  setvbuf(stdout, NULL, _IONBF, 0);

  expect(qmQuery(info) == QMUSB_OK, "qmQuery succeeds");
  expect(info[6] == major && info[7] == minor, "qmQuery reports the firmware version");
  printf("host: firmware %d.%d\n", info[6], info[7]);
  expect(qmEcho(0xF0, &echo) == QMUSB_OK && echo == 240, "qmEcho echoes 0xF0 as 240");
  expect(qmWrEeprom(values) == QMUSB_OK, "qmWrEeprom succeeds");
  expect(qmRdEeprom(back) == QMUSB_OK && back[7] == 0xFF && back[0] == 1,
         "qmRdEeprom reads back the low bytes");
  /* The chain stops at the first move that fails, so the later ones are then not sent. */
  expect(qmGoto(20) == QMUSB_OK && qmStepUp() == QMUSB_OK && qmStepDn() == QMUSB_OK &&
             qmZero() == QMUSB_OK && qmReset() == QMUSB_OK,
         "the moves succeed");
  expect(qmDevice(65) == QMUSB_REFUSED, "qmDevice(65) is refused");
  expect(qmDevice(1) == QMUSB_NO_SUCH_CONTROLLER, "qmDevice(1) finds no second controller");
  /* The fill makes each element 0x5A5A, which shows whether the failing query wrote to its output. */
  memset(info, 0x5A, sizeof info);
  expect(qmQuery(info) == QMUSB_FAILED && info[0] == 0x5A5A,
         "a command on the missing controller fails and leaves its output");
  /* The failed search above left the missing controller chosen, so controller 0 must be selected
     again. */
  expect(qmDevice(0) == QMUSB_OK, "qmDevice(0) finds the controller again");
  if (failures == 0) printf("host: all checks passed\n");
  return failures == 0 ? 0 : 1;
}
