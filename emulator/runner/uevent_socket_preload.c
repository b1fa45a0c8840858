/* Preloaded by qm520-emu into the programs it runs, ahead of umockdev's preload library.
 *
 * umockdev stands in for the kernel's uevent netlink socket with a Unix datagram socket, bound
 * at $UMOCKDEV_DIR/event<fd> after unlinking that path; the testbed sends its uevents to every
 * socket matching $UMOCKDEV_DIR/event[0-9]*. Two programs whose sockets have the same fd number
 * race for that one path: the second bind fails (libusb_init then fails with "failed to enable
 * the udev monitor"), or one program unlinks and takes over the other's address. Here each such
 * socket is bound at an address of its own, event<fd>-<pid>-<n>, which the testbed still finds.
 *
 * This library goes into any program, sanitized or not: C, libc only, no sanitizer. */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

typedef int (*BindFunction)(int, const struct sockaddr*, socklen_t);

/* libc's own bind: umockdev's would put the socket at event<fd> again. umockdev resolves libc
 * the same way. */
static BindFunction LibcBind(void) {
  static BindFunction function;
  BindFunction found = __atomic_load_n(&function, __ATOMIC_ACQUIRE);
  if (found == NULL) {
    void* libc = dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (libc != NULL) found = (BindFunction)dlsym(libc, "bind");
    __atomic_store_n(&function, found, __ATOMIC_RELEASE);
  }
  return found;
}

/* The next bind in the lookup order: umockdev's, or libc's without umockdev. */
static BindFunction NextBind(void) {
  static BindFunction function;
  BindFunction found = __atomic_load_n(&function, __ATOMIC_ACQUIRE);
  if (found == NULL) {
    found = (BindFunction)dlsym(RTLD_NEXT, "bind");
    __atomic_store_n(&function, found, __ATOMIC_RELEASE);
  }
  return found;
}

/* Whether fd is a Unix socket: what umockdev made of a uevent netlink socket. */
static int IsUnixSocket(int fd) {
  int domain = 0;
  socklen_t length = sizeof domain;
  return getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &length) == 0 && domain == AF_UNIX;
}

/* The process whose socket a name of ours (event<fd>-<pid>-<n>) was, or 0 for any other name. */
static pid_t OwnerOf(const char* name) {
  int fd = 0;
  long pid = 0;
  unsigned long number = 0;
  int end = 0;
  if (sscanf(name, "event%d-%ld-%lu%n", &fd, &pid, &number, &end) != 3 || name[end] != '\0') return 0;
  return pid > 0 ? (pid_t)pid : 0;
}

/* Removes the sockets that processes now gone left behind (a program that ends without closing
 * its monitor leaves its address), so that a runner that lives long does not collect them. A
 * name holds its process id, and only that process binds it, so nobody else's is touched. */
static void RemoveLeftovers(const char* folder) {
  DIR* listing = opendir(folder);
  if (listing == NULL) return;
  const struct dirent* entry;
  while ((entry = readdir(listing)) != NULL) {
    const pid_t owner = OwnerOf(entry->d_name);
    if (owner == 0 || kill(owner, 0) == 0 || errno != ESRCH) continue;
    char path[sizeof(((struct sockaddr_un*)0)->sun_path)];
    if (snprintf(path, sizeof path, "%s/%s", folder, entry->d_name) < (int)sizeof path) unlink(path);
  }
  closedir(listing);
}

__attribute__((visibility("default"))) int bind(int fd, const struct sockaddr* address, socklen_t length) {
  const char* folder = getenv("UMOCKDEV_DIR");
  if (folder != NULL && address != NULL && length >= sizeof(sa_family_t) && address->sa_family == AF_NETLINK &&
      IsUnixSocket(fd)) {
    static unsigned long counter;
    const unsigned long number = __atomic_fetch_add(&counter, 1, __ATOMIC_RELAXED);
    struct sockaddr_un own;
    memset(&own, 0, sizeof own);
    own.sun_family = AF_UNIX;
    const int written = snprintf(own.sun_path, sizeof own.sun_path, "%s/event%d-%ld-%lu", folder, fd,
                                 (long)getpid(), number);
    const BindFunction libcBind = LibcBind();
    if (written > 0 && written < (int)sizeof own.sun_path && libcBind != NULL) {
      const int savedErrno = errno;
      RemoveLeftovers(folder);
      /* A file at this name is a leftover of an earlier process with this id. */
      unlink(own.sun_path);
      errno = savedErrno;
      return libcBind(fd, (const struct sockaddr*)&own, sizeof own);
    }
  }
  const BindFunction next = NextBind();
  if (next == NULL) {
    errno = ENOSYS;
    return -1;
  }
  return next(fd, address, length);
}
