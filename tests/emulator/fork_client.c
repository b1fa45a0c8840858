/* A host program that forks after it has used the library, as Python's multiprocessing does:
 *   fork_client after CHILDREN   one qmEcho, then CHILDREN children one after another, each
 *                                calls qmEcho once with a value of its own and ends
 *   fork_client during CHILDREN  a thread of the parent loops on qmEcho while the main thread
 *                                forks the children (so a fork can land in an exchange)
 *   fork_client inherited CHILDREN  as during, but each child sends requests on the device
 *                                files it inherited (the parent's, in the middle of its
 *                                exchange), then ends: they must fail, never reach the
 *                                parent's connection
 * A child's call either succeeds with its own value or fails with an error code; a call that
 * succeeds with another value is a crossed reply. The echo carries one byte: the parent's loop
 * echoes 20 to 119, the children 130 to 249, the parent's first and last calls 7 and 9. Prints the counts; exits 0 when no call
 * crossed and no child died of a signal, 1 otherwise, 2 on bad usage. */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <linux/usbdevice_fs.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <qmusb.h>

enum { kCrossed = 3, kFailed = 4 };

static volatile int stopLoop;
static long loopOk, loopFailed, loopCrossed;

/* 0 for its own reply, kFailed for an error code, kCrossed for another value. */
static int EchoOnce(int16_t value) {
  int16_t echo = -1;
  const int16_t result = qmEcho(value, &echo);
  if (result != QMUSB_OK) return kFailed;
  return echo == value ? 0 : kCrossed;
}

static void* Loop(void* unused) {
  int16_t value = 20;
  (void)unused;
  while (!stopLoop) {
    const int outcome = EchoOnce(value);
    if (outcome == 0) ++loopOk;
    else if (outcome == kFailed) ++loopFailed;
    else ++loopCrossed;
    value = (int16_t)(value == 119 ? 20 : value + 1);
  }
  return NULL;
}

/* The child's requests on every emulated device file it inherited: 0 when each failed, kCrossed
 * when one was answered (the parent's connection served the child). */
static int UseInheritedFiles(void) {
  DIR* files = opendir("/proc/self/fd");
  const struct dirent* entry;
  int answered = 0;
  if (files == NULL) return kFailed;
  while ((entry = readdir(files)) != NULL) {
    char link[300], target[4096];
    struct usbdevfs_connectinfo info;
    ssize_t length;
    const int fd = atoi(entry->d_name);
    snprintf(link, sizeof link, "/proc/self/fd/%s", entry->d_name);
    length = readlink(link, target, sizeof target - 1);
    if (length <= 0) continue;
    target[length] = '\0';
    if (strstr(target, "/dev/bus/usb/") == NULL) continue;
    if (ioctl(fd, USBDEVFS_CONNECTINFO, &info) == 0) ++answered;
    if (ioctl(fd, USBDEVFS_REAPURBNDELAY, &info) == 0) ++answered;
  }
  closedir(files);
  return answered == 0 ? 0 : kCrossed;
}

int main(int argc, char** argv) {
  int children, during, inherited, i, ok = 0, failed = 0, crossed = 0, killed = 0;
  pthread_t loop;
  setvbuf(stdout, NULL, _IONBF, 0);
  if (argc != 3 || (strcmp(argv[1], "after") != 0 && strcmp(argv[1], "during") != 0 &&
                    strcmp(argv[1], "inherited") != 0) ||
      (children = atoi(argv[2])) <= 0) {
    fprintf(stderr, "usage: fork_client after|during|inherited CHILDREN\n");
    return 2;
  }
  inherited = strcmp(argv[1], "inherited") == 0;
  during = inherited || strcmp(argv[1], "during") == 0;
  if (EchoOnce(7) != 0) {
    printf("fork client: the parent's first call failed\n");
    return 1;
  }
  if (during && pthread_create(&loop, NULL, Loop, NULL) != 0) return 1;
  for (i = 0; i < children; ++i) {
    int status = 0;
    const pid_t child = fork();
    if (child < 0) {
      perror("fork");
      break;
    }
    if (child == 0) _exit(inherited ? UseInheritedFiles() : EchoOnce((int16_t)(130 + i % 120)));
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
      ++killed;
      printf("fork client: child %d ended by signal %d\n", i, WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    } else if (WEXITSTATUS(status) == 0) {
      ++ok;
    } else if (WEXITSTATUS(status) == kFailed) {
      ++failed;
    } else {
      ++crossed;
    }
  }
  if (during) {
    stopLoop = 1;
    pthread_join(loop, NULL);
    printf("fork client: parent loop %ld own replies, %ld failed, %ld crossed\n", loopOk, loopFailed, loopCrossed);
  }
  /* The parent's own exchanges still work after its children. */
  if (EchoOnce(9) != 0) {
    printf("fork client: the parent's last call failed\n");
    ++loopFailed;
  }
  printf("fork client: children %d own replies, %d failed, %d crossed, %d killed\n", ok, failed, crossed, killed);
  return crossed == 0 && killed == 0 && loopCrossed == 0 && loopFailed == 0 ? 0 : 1;
}
