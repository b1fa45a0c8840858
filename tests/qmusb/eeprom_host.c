/* Writes the controller's eight-byte user EEPROM area from its arguments, or prints it:
 *   eeprom_host write B0 ... B7     eeprom_host read
 * Exits 0 when the library's call succeeds. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <qmusb.h>

int main(int argc, char** argv) {
  int16_t bytes[8];
  int i;
  if (argc == 10 && strcmp(argv[1], "write") == 0) {
    for (i = 0; i < 8; ++i) bytes[i] = (int16_t)strtol(argv[2 + i], NULL, 0);
    return qmWrEeprom(bytes) == QMUSB_OK ? 0 : 1;
  }
  if (argc == 2 && strcmp(argv[1], "read") == 0) {
    if (qmRdEeprom(bytes) != QMUSB_OK) return 1;
    for (i = 0; i < 8; ++i) printf(i ? " %d" : "%d", bytes[i]);
    printf("\n");
    return 0;
  }
  fprintf(stderr, "usage: eeprom_host write B0 B1 B2 B3 B4 B5 B6 B7 | eeprom_host read\n");
  return 2;
}
