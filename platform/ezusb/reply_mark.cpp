#include "platform/ezusb/reply_mark.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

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

// Says once per file and program (the caller sees to that) that a mark cannot be kept, and
// what that costs.
void ReportUnusable(const std::string& what, const char* reason) {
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

namespace {

// Whether fd is still the file at path (a file that was removed and made anew is another).
bool StillAt(int fd, const std::string& path) {
  struct stat opened {}, named {};
  return fstat(fd, &opened) == 0 && lstat(path.c_str(), &named) == 0 && opened.st_ino == named.st_ino &&
         opened.st_dev == named.st_dev;
}

// The process's mark files, each kept open (-1: cannot be used, said once): every exchange reads
// and writes its controller's. Whether the file was removed and made anew is looked at once a
// second at most, so that exchanges cost no more than the mark's own reads and writes.
int MarkFileOf(const usb::ControllerInfo& controller) {
  using Clock = std::chrono::steady_clock;
  constexpr auto kRecheckInterval = std::chrono::seconds(1);
  struct Entry {
    std::string path;
    int fd = -1;
    Clock::time_point checked;
  };
  static std::mutex mutex;
  static std::map<std::string, Entry> files;
  const std::string name = ReplyMarkName(controller);
  std::lock_guard lock(mutex);
  const auto now = Clock::now();
  const auto found = files.find(name);
  if (found != files.end()) {
    Entry& entry = found->second;
    if (entry.fd < 0 || now - entry.checked < kRecheckInterval) return entry.fd;
    entry.checked = now;
    if (StillAt(entry.fd, entry.path)) return entry.fd;
  }
  const std::string& folder = ReplyMarkFolder();
  if (found == files.end() && folder.empty()) {
    ReportUnusable("a reply mark file (QM520_USB_LOCK_DIR names no usable folder)", "no folder");
    files[name] = Entry{};
    return -1;
  }
  Entry& entry = files[name];
  if (entry.fd >= 0) close(entry.fd);
  entry.path = folder + "/" + name;
  entry.checked = now;
  entry.fd = OpenMarkFile(entry.path);
  if (entry.fd < 0) ReportUnusable("the reply mark file " + entry.path, std::strerror(errno));
  return entry.fd;
}

}  // namespace

ReplyMark::ReplyMark(const usb::ControllerInfo& controller) : fd_(MarkFileOf(controller)) {}

ReplyMark::~ReplyMark() = default;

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
