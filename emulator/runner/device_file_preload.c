/* Preloaded by qm520-emu into the programs it runs, ahead of umockdev's preload library (with
 * uevent_socket_preload.c): the opening of files and the device files' ioctls.
 *
 * Forked children. umockdev's preload serves each emulated device file it opens over a socket
 * of its own to the emulator, one conversation at a time under a lock of its process. After a
 * fork, parent and child hold the same socket: a child that uses an inherited device file
 * writes on it while the parent may, and the emulator's reader of that socket gets a mixed
 * stream and aborts. Here a device file belongs to the process that opened it: in any other
 * process (a forked child) its ioctls fail with EIO and never reach the socket. A child that
 * opens the device itself gets a connection of its own. After a fork the child also frees
 * umockdev's preload locks, which a thread of the parent (gone in the child) may have held
 * in the middle of a conversation.
 *
 * Signals. umockdev's open and fopen block every signal (and hold a lock) around the real call,
 * also for files it does not redirect: a program blocked opening a FIFO could then be ended
 * only by SIGKILL. Files outside the folders umockdev redirects (/dev, /sys, /proc, /run) are
 * opened here with libc directly, and so are paths relative to the working folder, which it
 * leaves alone (a path relative to another folder's descriptor goes to umockdev, which
 * redirects it by that folder's path).
 *
 * This library goes into any program, sanitized or not: C, libc only, no sanitizer. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#define EXPORTED __attribute__((visibility("default")))

/* The function a name stands for next in the lookup order (umockdev's), or in libc. */
static void* Next(const char* name) { return dlsym(RTLD_NEXT, name); }

static void* Libc(const char* name) {
  static void* libc;
  void* handle = __atomic_load_n(&libc, __ATOMIC_ACQUIRE);
  if (handle == NULL) {
    handle = dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD);
    __atomic_store_n(&libc, handle, __ATOMIC_RELEASE);
  }
  return handle != NULL ? dlsym(handle, name) : NULL;
}

#define RESOLVED(variable, how, name)                                    \
  static void* variable;                                                 \
  void* variable##Found = __atomic_load_n(&variable, __ATOMIC_ACQUIRE);  \
  if (variable##Found == NULL) {                                         \
    variable##Found = how(name);                                         \
    __atomic_store_n(&variable, variable##Found, __ATOMIC_RELEASE);      \
  }

/* ---- who owns which device file ---- */

enum { kTrackedFiles = 65536 };
static pid_t owners[kTrackedFiles]; /* the opener of each emulated device file, 0 for others */

/* Whether umockdev serves path (an absolute /dev path) over a socket of the emulator's. */
static int IsEmulatedDevice(const char* path) {
  const char* folder = getenv("UMOCKDEV_DIR");
  char socketPath[4096];
  if (folder == NULL || path == NULL || strncmp(path, "/dev/", 5) != 0) return 0;
  if (snprintf(socketPath, sizeof socketPath, "%s/ioctl%s", folder, path) >= (int)sizeof socketPath) return 0;
  return faccessat(AT_FDCWD, socketPath, F_OK, 0) == 0;
}

static int Opened(int fd, const char* path) {
  if (fd >= 0 && fd < kTrackedFiles) {
    const int saved = errno;
    __atomic_store_n(&owners[fd], IsEmulatedDevice(path) ? getpid() : 0, __ATOMIC_RELEASE);
    errno = saved;
  }
  return fd;
}

static int InheritedDevice(int fd) {
  if (fd < 0 || fd >= kTrackedFiles) return 0;
  const pid_t owner = __atomic_load_n(&owners[fd], __ATOMIC_ACQUIRE);
  return owner != 0 && owner != getpid();
}

/* Whether umockdev may redirect path: the rest goes to libc, with the caller's signal mask. */
static int MayRedirect(const char* path) {
  static const char* const kFolders[] = {"/dev", "/sys", "/proc", "/run"};
  size_t i;
  if (path == NULL || path[0] != '/') return 0;
  for (i = 0; i < sizeof kFolders / sizeof kFolders[0]; ++i) {
    const size_t length = strlen(kFolders[i]);
    if (strncmp(path, kFolders[i], length) == 0 && (path[length] == '/' || path[length] == '\0')) return 1;
  }
  return 0;
}

/* ---- after fork ---- */

/* umockdev's preload locks (exported by it): a thread of the parent may have held one at the
 * fork; in the child, which has no such thread, each is unlocked again. */
static void ChildAfterFork(void) {
  static const char* const kLocks[] = {"ioctl_lock", "trap_path_lock"};
  size_t i;
  for (i = 0; i < sizeof kLocks / sizeof kLocks[0]; ++i) {
    pthread_mutex_t* lock = (pthread_mutex_t*)dlsym(RTLD_DEFAULT, kLocks[i]);
    if (lock != NULL) pthread_mutex_init(lock, NULL);
  }
}

__attribute__((constructor)) static void RegisterForkHandler(void) { pthread_atfork(NULL, NULL, ChildAfterFork); }

/* ---- the wrappers ---- */

typedef int (*OpenFunction)(const char*, int, ...);
typedef int (*OpenatFunction)(int, const char*, int, ...);
typedef int (*FortifiedOpenFunction)(const char*, int);
typedef FILE* (*FopenFunction)(const char*, const char*);
typedef int (*CloseFunction)(int);
typedef int (*IoctlFunction)(int, unsigned long, ...);

static mode_t ModeOf(int flags, va_list arguments) {
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(arguments, int) : 0;
}

#define DEFINE_OPEN(name)                                                             \
  EXPORTED int name(const char* path, int flags, ...) {                               \
    va_list arguments;                                                                \
    va_start(arguments, flags);                                                       \
    const mode_t mode = ModeOf(flags, arguments);                                     \
    va_end(arguments);                                                                \
    if (MayRedirect(path)) {                                                          \
      RESOLVED(next, Next, #name)                                                     \
      if (nextFound == NULL) return errno = ENOSYS, -1;                               \
      return Opened(((OpenFunction)nextFound)(path, flags, mode), path);              \
    }                                                                                 \
    RESOLVED(libc, Libc, #name)                                                       \
    if (libcFound == NULL) return errno = ENOSYS, -1;                                 \
    return Opened(((OpenFunction)libcFound)(path, flags, mode), path);                \
  }

#define DEFINE_OPENAT(name)                                                           \
  EXPORTED int name(int folder, const char* path, int flags, ...) {                   \
    va_list arguments;                                                                \
    va_start(arguments, flags);                                                       \
    const mode_t mode = ModeOf(flags, arguments);                                     \
    va_end(arguments);                                                                \
    if (MayRedirect(path) || (folder != AT_FDCWD && path[0] != '/')) { \
      RESOLVED(next, Next, #name)                                                     \
      if (nextFound == NULL) return errno = ENOSYS, -1;                               \
      return Opened(((OpenatFunction)nextFound)(folder, path, flags, mode), path);    \
    }                                                                                 \
    RESOLVED(libc, Libc, #name)                                                       \
    if (libcFound == NULL) return errno = ENOSYS, -1;                                 \
    return Opened(((OpenatFunction)libcFound)(folder, path, flags, mode), path);      \
  }

#define DEFINE_FORTIFIED_OPEN(name)                                                   \
  EXPORTED int name(const char* path, int flags) {                                    \
    if (MayRedirect(path)) {                                                          \
      RESOLVED(next, Next, #name)                                                     \
      if (nextFound == NULL) return errno = ENOSYS, -1;                               \
      return Opened(((FortifiedOpenFunction)nextFound)(path, flags), path);           \
    }                                                                                 \
    RESOLVED(libc, Libc, #name)                                                       \
    if (libcFound == NULL) return errno = ENOSYS, -1;                                 \
    return Opened(((FortifiedOpenFunction)libcFound)(path, flags), path);             \
  }

#define DEFINE_FOPEN(name)                                                            \
  EXPORTED FILE* name(const char* path, const char* mode) {                           \
    if (MayRedirect(path)) {                                                          \
      RESOLVED(next, Next, #name)                                                     \
      if (nextFound == NULL) return errno = ENOSYS, (FILE*)NULL;                      \
      return ((FopenFunction)nextFound)(path, mode);                                  \
    }                                                                                 \
    RESOLVED(libc, Libc, #name)                                                       \
    if (libcFound == NULL) return errno = ENOSYS, (FILE*)NULL;                        \
    return ((FopenFunction)libcFound)(path, mode);                                    \
  }

DEFINE_OPEN(open)
DEFINE_OPEN(open64)
DEFINE_OPENAT(openat)
DEFINE_OPENAT(openat64)
DEFINE_FORTIFIED_OPEN(__open_2)
DEFINE_FORTIFIED_OPEN(__open64_2)
DEFINE_FOPEN(fopen)
DEFINE_FOPEN(fopen64)

EXPORTED int close(int fd) {
  RESOLVED(next, Next, "close")
  if (fd >= 0 && fd < kTrackedFiles) __atomic_store_n(&owners[fd], 0, __ATOMIC_RELEASE);
  if (nextFound == NULL) return errno = ENOSYS, -1;
  return ((CloseFunction)nextFound)(fd);
}

EXPORTED int ioctl(int fd, unsigned long request, ...) {
  va_list arguments;
  va_start(arguments, request);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  if (InheritedDevice(fd)) {
    /* Another process's connection to the emulated device: never written on from here. */
    errno = EIO;
    return -1;
  }
  RESOLVED(next, Next, "ioctl")
  if (nextFound == NULL) return errno = ENOSYS, -1;
  return ((IoctlFunction)nextFound)(fd, request, argument);
}
