/* Keep in step with the C program in docs/hosts.md: the benchmark measures that very program. */
#include <stdio.h>
#include <qmusb.h>

int main(void) {
  int16_t info[8];
  int16_t result = qmQuery(info);
  if (result != QMUSB_OK) {
    fprintf(stderr, "qmQuery failed: %d\n", result);
    return 1;
  }
  printf("Firmware Version: %u.%u\n", (unsigned)info[6], (unsigned)info[7]);
  return 0;
}
