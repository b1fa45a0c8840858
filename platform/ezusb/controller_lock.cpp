#include "platform/ezusb/controller_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "platform/ezusb/controller_lookup.h"
#include "platform/usb/usb_settings.h"

namespace ezusb {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How often a waiting program tries the lock again. flock has no queue of its own: a program
// that let go less than kCourtesyWindow ago and wants the lock again first waits until the
// programs that wait have taken it (at most kCourtesyLimit), so that busy programs alternate
// instead of one starving the others.
constexpr auto kRetryInterval = 100us;
constexpr auto kCourtesyWindow = 2ms;
constexpr auto kCourtesyLimit = 50ms;

constexpr char kLateRepliesMark = '1';
constexpr char kClearMark = '0';

struct LockFile {
  bool opened = false;  // whether opening was tried
  int fd = -1;
  bool lateReplies = false;  // a mark the file could not take
  Clock::time_point lastRelease{};
  bool held = false;               // by this process, for an exchange
  std::unique_ptr<Device> parked;  // its claimed device, between two links of that exchange
};

std::mutex g_filesMutex;
std::map<std::string, LockFile> g_files;

// Opens the lock file without following a link, creating it for every user when it is missing
// (a file another user made is opened, not created: sticky folders refuse O_CREAT on it).
// Anything but a regular file is refused.
int OpenLockFile(const std::string& path) {
  constexpr int kFlags = O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
  for (int attempt = 0; attempt < 3; ++attempt) {
    int fd = open(path.c_str(), kFlags);
    if (fd < 0 && errno == EACCES) fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0 && errno == ENOENT) {
      fd = open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0666);
      if (fd < 0 && errno == EEXIST) continue;
      if (fd >= 0) fchmod(fd, 0666);  // shared by every user's programs, whatever the umask
    }
    if (fd < 0) return -1;
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
      close(fd);
      errno = EINVAL;
      return -1;
    }
    return fd;
  }
  return -1;
}

// The entry of key, its file opened on first use. Called with g_filesMutex held.
LockFile& FileOf(const std::string& key) {
  LockFile& file = g_files[key];
  if (!file.opened) {
    file.opened = true;
    const std::string path = LockFolder() + "/" + key;
    file.fd = OpenLockFile(path);
    if (file.fd < 0) {
      std::fprintf(stderr,
                   "qm520 driver: cannot use the lock file %s (%s); exchanges with this "
                   "controller are not kept apart from other programs'\n",
                   path.c_str(), std::strerror(errno));
    }
  }
  return file;
}

// Waiting programs hold a read lock on the file's first byte (record locks and flock do not
// meet), so that one that lets go can tell whether another waits.
bool SetWaiting(int fd, bool waiting) {
  struct flock range {};
  range.l_type = waiting ? F_RDLCK : F_UNLCK;
  range.l_whence = SEEK_SET;
  range.l_start = 0;
  range.l_len = 1;
  return fcntl(fd, F_OFD_SETLK, &range) == 0;
}

bool AnotherProgramWaits(int fd) {
  struct flock range {};
  range.l_type = F_WRLCK;
  range.l_whence = SEEK_SET;
  range.l_start = 0;
  range.l_len = 1;
  return fcntl(fd, F_OFD_GETLK, &range) == 0 && range.l_type != F_UNLCK;
}

// Takes the file lock by deadline. True also when the lock cannot be used at all.
bool LockBy(LockFile& file, Deadline deadline) {
  const int fd = file.fd;
  if (const auto now = Clock::now(); now - file.lastRelease < kCourtesyWindow) {
    const auto until = std::min(deadline, now + kCourtesyLimit);
    while (AnotherProgramWaits(fd) && Clock::now() < until) std::this_thread::sleep_for(kRetryInterval);
  }
  bool announced = false;
  bool locked = false;
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      locked = true;
      break;
    }
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) {
      locked = true;  // a file that takes no locks cannot order anything: go on unordered
      break;
    }
    if (!announced) announced = SetWaiting(fd, true);
    if (Clock::now() >= deadline) break;
    std::this_thread::sleep_for(kRetryInterval);
  }
  if (announced) SetWaiting(fd, false);
  return locked;
}

}  // namespace

std::string ControllerLockName(const usb::ControllerInfo& controller) {
  std::string name = "qm520-usb-" + std::to_string(controller.busNumber) + "-";
  if (controller.portPath.empty()) {
    name += "dev" + std::to_string(controller.deviceAddress);
  } else {
    for (std::size_t i = 0; i < controller.portPath.size(); ++i) {
      if (i > 0) name += ".";
      name += std::to_string(controller.portPath[i]);
    }
  }
  return name + ".lock";
}

const std::string& LockFolder() {
  static const std::string folder = [] {
    const char* chosen = std::getenv("QM520_USB_LOCK_DIR");
    if (chosen != nullptr && *chosen != '\0') return std::string(chosen);
    struct stat status {};
    if (stat("/run/lock", &status) == 0 && S_ISDIR(status.st_mode)) return std::string("/run/lock");
    return std::string("/tmp");
  }();
  return folder;
}

unsigned LockTimeoutMs() { return usb::TransferTimeoutMs(); }

std::optional<std::unique_ptr<ControllerLock>> ControllerLock::Acquire(const char* name,
                                                                       Deadline deadline) {
  const auto controller = FindControllerOfLink(name);
  if (!controller) return std::unique_ptr<ControllerLock>();
  const std::string key = ControllerLockName(*controller);
  LockFile* file = nullptr;
  {
    std::lock_guard lock(g_filesMutex);
    file = &FileOf(key);  // map entries stay where they are
  }
  if (file->fd >= 0 && !LockBy(*file, deadline)) return std::nullopt;
  std::lock_guard lock(g_filesMutex);
  file->held = true;
  return std::unique_ptr<ControllerLock>(new ControllerLock(key));
}

ControllerLock::~ControllerLock() {
  std::unique_ptr<Device> parked;
  {
    std::lock_guard lock(g_filesMutex);
    LockFile& file = FileOf(key_);
    file.held = false;
    parked = std::move(file.parked);
  }
  parked.reset();  // the claim ends before another program may have the controller
  std::lock_guard lock(g_filesMutex);
  LockFile& file = FileOf(key_);
  if (file.fd >= 0) flock(file.fd, LOCK_UN);
  file.lastRelease = Clock::now();
}

bool ParkClaim(const std::string& key, std::unique_ptr<Device>& device) {
  std::lock_guard lock(g_filesMutex);
  const auto it = g_files.find(key);
  if (it == g_files.end() || !it->second.held || it->second.parked) return false;
  it->second.parked = std::move(device);
  return true;
}

std::unique_ptr<Device> TakeParkedClaim(const std::string& key) {
  std::lock_guard lock(g_filesMutex);
  const auto it = g_files.find(key);
  if (it == g_files.end()) return nullptr;
  return std::move(it->second.parked);
}

void MarkLateRepliesPossible(const std::string& key) {
  std::lock_guard lock(g_filesMutex);
  LockFile& file = FileOf(key);
  // Whoever opens the controller next, this program or another, finds the mark in the file
  // and clears it; the process keeps it itself only when the file cannot carry it.
  file.lateReplies = file.fd < 0 || pwrite(file.fd, &kLateRepliesMark, 1, 0) != 1;
}

bool TakeLateRepliesPossible(const std::string& key) {
  std::lock_guard lock(g_filesMutex);
  LockFile& file = FileOf(key);
  bool late = file.lateReplies;
  file.lateReplies = false;
  if (file.fd >= 0) {
    char mark = 0;
    if (pread(file.fd, &mark, 1, 0) == 1 && mark == kLateRepliesMark) late = true;
    if (late) {
      [[maybe_unused]] const ssize_t written = pwrite(file.fd, &kClearMark, 1, 0);
    }
  }
  return late;
}

}  // namespace ezusb
