#include "platform/ezusb/reply_mark.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

namespace ezusb {
namespace {

constexpr char kSetMark = '1';
constexpr char kClearMark = '0';

// Opens the mark file without following a link, creating it for every user when it is missing
// (a file another user made is opened, not created: sticky folders refuse O_CREAT on it).
// Anything but a regular file that this program can write is refused.
int OpenMarkFile(const std::string& path) {
  constexpr int kFlags = O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  for (int attempt = 0; attempt < 3; ++attempt) {
    int fd = open(path.c_str(), kFlags);
    if (fd < 0 && errno == ENOENT) {
      fd = open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0666);
      if (fd < 0 && errno == EEXIST) continue;
      if (fd >= 0) {
        fchmod(fd, 0666);  // shared by every user's programs, whatever the umask
        // A new file starts clear. Until this byte is there (or if it cannot be written, on a
        // full disk say), readers take the file for set.
        [[maybe_unused]] const ssize_t written = pwrite(fd, &kClearMark, 1, 0);
      }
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

// Says once per file and program that a mark cannot be kept, and what that costs.
void ReportUnusable(const std::string& what, const char* reason) {
  static std::mutex mutex;
  static std::set<std::string> reported;
  std::lock_guard lock(mutex);
  if (!reported.insert(what).second) return;
  std::fprintf(stderr,
               "qm520 driver: cannot use %s (%s); each exchange first drops what waits on the "
               "controller's reply pipe instead (slower, replies stay in order)\n",
               what.c_str(), reason);
}

}  // namespace

std::string ReplyMarkName(const usb::ControllerInfo& controller) {
  std::string name = "qm520-usb-" + std::to_string(controller.busNumber) + "-";
  if (controller.portPath.empty()) {
    name += "dev" + std::to_string(controller.deviceAddress);
  } else {
    for (std::size_t i = 0; i < controller.portPath.size(); ++i) {
      if (i > 0) name += ".";
      name += std::to_string(controller.portPath[i]);
    }
  }
  return name + ".mark";
}

const std::string& ReplyMarkFolder() {
  static const std::string folder = []() -> std::string {
    if (const char* chosen = std::getenv("QM520_USB_LOCK_DIR")) {
      // A relative folder would mean another folder to each program's working directory, and
      // an empty one nothing: neither can be shared.
      if (*chosen == '/') return chosen;
      std::fprintf(stderr,
                   "qm520 driver: QM520_USB_LOCK_DIR: ignoring \"%s\" (expected an absolute "
                   "folder)\n",
                   chosen);
      return {};
    }
    struct stat status {};
    if (stat("/run/lock", &status) == 0 && S_ISDIR(status.st_mode)) return "/run/lock";
    return "/tmp";
  }();
  return folder;
}

ReplyMark::ReplyMark(const usb::ControllerInfo& controller) {
  const std::string& folder = ReplyMarkFolder();
  if (folder.empty()) {
    ReportUnusable("a reply mark file (QM520_USB_LOCK_DIR names no usable folder)", "no folder");
    return;
  }
  const std::string path = folder + "/" + ReplyMarkName(controller);
  fd_ = OpenMarkFile(path);
  if (fd_ < 0) ReportUnusable("the reply mark file " + path, std::strerror(errno));
}

ReplyMark::~ReplyMark() {
  if (fd_ >= 0) close(fd_);
}

bool ReplyMark::MustDrain() {
  if (fd_ < 0) return true;
  // A file with no mark byte yet (just made, or its first write failed) says nothing.
  char mark = 0;
  if (pread(fd_, &mark, 1, 0) != 1) return true;
  set_ = mark == kSetMark;
  return set_;
}

void ReplyMark::Set() {
  if (fd_ < 0 || set_) return;
  set_ = pwrite(fd_, &kSetMark, 1, 0) == 1;
}

void ReplyMark::Clear() {
  if (fd_ < 0 || !set_) return;
  if (pwrite(fd_, &kClearMark, 1, 0) == 1) set_ = false;
}

}  // namespace ezusb
