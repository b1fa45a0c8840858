/* A host program as a lab writes one, against the public header only:
 *   lab_host echo V1 V2 ...             echoes each value once, in order, and checks that each
 *                                       call succeeds with its own value back; an argument
 *                                       @FILE instead waits until FILE exists (a long-running
 *                                       program, between two of its calls)
 *   lab_host poll STOPFILE MAJOR.MINOR  calls qmQuery until STOPFILE exists; a query that
 *                                       succeeds must report that firmware version
 * Prints one line per value (echo) or a count (poll); exits 0 when every reply was the
 * caller's own and (echo) every call succeeded, 1 otherwise, 2 on bad usage. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <qmusb.h>

static int Echo(int count, char** values) {
  int failed = 0, crossed = 0, echoes = 0, i;
  for (i = 0; i < count; ++i) {
    if (values[i][0] == '@') {
      while (access(values[i] + 1, F_OK) != 0) usleep(10000);
      continue;
    }
    const int16_t value = (int16_t)strtol(values[i], NULL, 0);
    int16_t echo = -1;
    const int16_t result = qmEcho(value, &echo);
    ++echoes;
    printf("echo %d: result %d, reply %d\n", value, result, echo);
    if (result != QMUSB_OK) ++failed;
    else if (echo != value) ++crossed;
  }
  printf("lab host: %d echoes, %d failed, %d with another caller's reply\n", echoes, failed, crossed);
  return failed == 0 && crossed == 0 ? 0 : 1;
}

static int Poll(const char* stopFile, int major, int minor) {
  long ok = 0, failed = 0, wrong = 0;
  while (access(stopFile, F_OK) != 0) {
    int16_t info[8];
    memset(info, 0x5A, sizeof info);
    if (qmQuery(info) != QMUSB_OK) {
      ++failed;
      continue;
    }
    ++ok;
    if (info[6] != major || info[7] != minor) {
      ++wrong;
      printf("lab host: a query reported firmware %d.%d\n", info[6], info[7]);
    }
  }
  printf("lab host: %ld queries answered, %ld failed, %ld with another version\n", ok, failed, wrong);
  return wrong == 0 ? 0 : 1;
}

int main(int argc, char** argv) {
  int major = 0, minor = 0;
  setvbuf(stdout, NULL, _IONBF, 0);
  if (argc >= 3 && strcmp(argv[1], "echo") == 0) return Echo(argc - 2, argv + 2);
  if (argc == 4 && strcmp(argv[1], "poll") == 0 && sscanf(argv[3], "%d.%d", &major, &minor) == 2)
    return Poll(argv[2], major, minor);
  fprintf(stderr, "usage: lab_host echo V1 V2 ... | lab_host poll STOPFILE MAJOR.MINOR\n");
  return 2;
}
