/* A host program as a lab writes one, against the public header only:
 *   lab_host echo V1 V2 ...             echoes each value once, in order, and checks that each
 *                                       call succeeds with its own value back; an argument
 *                                       @FILE instead waits until FILE exists (a long-running
 *                                       program, between two of its calls)
 *   lab_host fork CHILDREN CALLS        one call, then CHILDREN forked children and the parent
 *                                       each make CALLS echoes at once, each process with
 *                                       values of its own; every reply must be the caller's
 *   lab_host fork-busy CHILDREN CALLS   a thread echoes in a loop while the main thread forks
 *                                       CHILDREN children one after another (most of them in
 *                                       the middle of the thread's exchange), each making CALLS
 *                                       echoes of its own
 *   lab_host poll STOPFILE MAJOR.MINOR  calls qmQuery until STOPFILE exists; a query that
 *                                       succeeds must report that firmware version
 * Prints one line per value (echo) or a count (poll); exits 0 when every reply was the
 * caller's own and (echo) every call succeeded, 1 otherwise, 2 on bad usage. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <pthread.h>
#include <sys/wait.h>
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

/* The echo values of process `who` (0: the parent): a set of its own, the two status bytes
 * 0x0D and 0x11 left out, run through in turn so that no two calls in a row send the same. */
static int16_t ForkValue(int who, int processes, int call) {
  const int each = 254 / processes;
  int v = who * each + call % each;
  if (v >= 13) ++v;
  if (v >= 17) ++v;
  return (int16_t)v;
}

static int EchoLoop(const char* who, int index, int processes, int calls) {
  int failed = 0, crossed = 0, i;
  for (i = 0; i < calls; ++i) {
    const int16_t value = ForkValue(index, processes, i);
    int16_t echo = -1;
    const int16_t result = qmEcho(value, &echo);
    if (result != QMUSB_OK) ++failed;
    else if (echo != value) {
      ++crossed;
      printf("%s: echo %d got %d\n", who, value, echo);
    }
  }
  printf("%s: %d echoes, %d failed, %d with another caller's reply\n", who, calls, failed, crossed);
  return crossed == 0 && failed == 0 ? 0 : 1;
}

static int Fork(int children, int calls) {
  int16_t echo = -1;
  int i, bad = 0, status = 0;
  if (qmEcho(1, &echo) != QMUSB_OK || echo != 1) {
    printf("lab host: the first echo failed\n");
    return 1;
  }
  for (i = 1; i <= children; ++i) {
    const pid_t pid = fork();
    if (pid < 0) return 1;
    if (pid == 0) {
      char who[32];
      snprintf(who, sizeof who, "child %d", i);
      _exit(EchoLoop(who, i, children + 1, calls));
    }
  }
  bad += EchoLoop("parent", 0, children + 1, calls);
  while (wait(&status) > 0) {
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++bad;
  }
  printf("lab host: %d of %d processes failed or got another caller's reply\n", bad, children + 1);
  return bad == 0 ? 0 : 1;
}

static volatile int g_stop = 0;

static void* ThreadLoop(void* unused) {
  long bad = 0, i;
  (void)unused;
  for (i = 0; !g_stop; ++i) {
    const int16_t value = ForkValue(0, 2, (int)i);
    int16_t echo = -1;
    const int16_t result = qmEcho(value, &echo);
    if (result == QMUSB_OK && echo != value) {
      ++bad;
      printf("parent's thread: echo %d got %d\n", value, echo);
    }
  }
  printf("parent's thread: %ld echoes, %ld with another caller's reply\n", i, bad);
  return (void*)bad;
}

static int ForkBusy(int children, int calls) {
  pthread_t thread;
  void* threadBad = NULL;
  int i, bad = 0, status = 0;
  if (pthread_create(&thread, NULL, ThreadLoop, NULL) != 0) return 1;
  for (i = 1; i <= children; ++i) {
    usleep(1000 + (unsigned)(rand() % 5000));
    const pid_t pid = fork();
    if (pid < 0) return 1;
    if (pid == 0) {
      char who[32];
      snprintf(who, sizeof who, "child %d", i);
      _exit(EchoLoop(who, 1, 2, calls));
    }
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) ++bad;
  }
  g_stop = 1;
  pthread_join(thread, &threadBad);
  if (threadBad != NULL) ++bad;
  printf("lab host: %d of %d children (and the thread) failed or got another caller's reply\n", bad, children);
  return bad == 0 ? 0 : 1;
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
  if (argc == 4 && strcmp(argv[1], "fork") == 0) return Fork(atoi(argv[2]), atoi(argv[3]));
  if (argc == 4 && strcmp(argv[1], "fork-busy") == 0) return ForkBusy(atoi(argv[2]), atoi(argv[3]));
  if (argc == 4 && strcmp(argv[1], "poll") == 0 && sscanf(argv[3], "%d.%d", &major, &minor) == 2)
    return Poll(argv[2], major, minor);
  fprintf(stderr, "usage: lab_host echo V1 V2 ... | lab_host fork[-busy] CHILDREN CALLS | lab_host poll STOPFILE MAJOR.MINOR\n");
  return 2;
}
