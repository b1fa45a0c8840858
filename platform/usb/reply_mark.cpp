#include "platform/usb/reply_mark.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/usb_common/errno_text.h"

namespace ezusb {
namespace {

constexpr char kSetMark = '1';
constexpr char kClearMark = '0';

// The rule every program applies alike: a regular file that every user may read and write.
// Root could write another user's private file where others cannot; it refuses it as they do.
bool Shared(const struct stat& status) {
  constexpr mode_t kEveryone = S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;
  return S_ISREG(status.st_mode) && (status.st_mode & kEveryone) == kEveryone;
}

// Opens the mark file without following a link, creating it for every user when it is missing
// (a file another user made is opened, not created: sticky folders refuse O_CREAT on it).
// Anything the rule above refuses is refused.
int OpenMarkFile(const std::string& path) {
  constexpr int kFlags = O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  for (int attempt = 0; attempt < 3; ++attempt) {
    int fd = open(path.c_str(), kFlags);
    if (fd < 0 && errno == ENOENT) {
      fd = open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0666);
      if (fd < 0 && errno == EEXIST) continue;
      if (fd >= 0) {
        fchmod(fd, 0666);  // shared by every user's programs, whatever the umask
        // A new file starts set: nobody can know what was owed before it existed (a caller
        // killed while no file could be made, or while something unusable stood in its place,
        // left no mark), so the first exchange on it drops what waits, once per new file.
        // Until this byte is there (or if it cannot be written, on a full disk say), readers
        // take the file for set too.
        [[maybe_unused]] const ssize_t written = pwrite(fd, &kSetMark, 1, 0);
      }
    }
    if (fd < 0) return -1;
    struct stat status {};
    if (fstat(fd, &status) != 0 || !Shared(status)) {
      close(fd);
      errno = EPERM;
      return -1;
    }
    return fd;
  }
  return -1;
}

// Says that a mark cannot be kept, and what that costs: once each time the file turns
// unusable for this program (the caller sees to that).
void ReportUnusable(const std::string& what, const char* reason) {
  std::fprintf(stderr,
               "qm520 driver: cannot use %s (%s); each exchange first drops what waits on the "
               "controller's reply pipe instead (slower, replies stay in order)\n",
               what.c_str(), reason);
}

// Whether fd is still the usable file that path names: one that was removed, renamed away or
// replaced (by anything: a new file, a link, a folder) is another program's no more, and one
// whose mode changed is judged again as every program judges it.
bool StillTheFile(int fd, const std::string& path) {
  struct stat open {};
  struct stat named {};
  return fstat(fd, &open) == 0 && open.st_nlink > 0 && Shared(open) && lstat(path.c_str(), &named) == 0 &&
         named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

// One controller's mark file as this program last judged it.
struct MarkFile {
  int fd = -1;              // -1: unusable at the last exchange
  bool saidUnusable = false;  // since it last was usable
};

// The process's mark files. They are shared with a forked child as they are (it only reads
// and writes them); the mutex must not be left held in it by a thread that the child does not
// have. All of it is made when the library loads: a first use made lazily by one thread while
// another forks would leave the child a half-made static that it waits for forever.
std::mutex g_markFilesMutex;
std::map<std::string, MarkFile> g_markFiles;
const bool g_markFilesForkSafe = [] {
  pthread_atfork([] { g_markFilesMutex.lock(); }, [] { g_markFilesMutex.unlock(); },
                 [] { g_markFilesMutex.unlock(); });
  return true;
}();

// The process's mark files, kept open between exchanges but judged again at every exchange
// (one fstat and one lstat), by the same rule as every other program: a file that was
// unusable and is now usable is used again, one that turned unusable is dropped. A program
// that kept its first judgement would drain but never mark, while others trust the mark.
// The folder is first looked up under the mutex, which a fork waits for.
int MarkFileOf(const std::string& name) {
  std::lock_guard lock(g_markFilesMutex);
  MarkFile& file = g_markFiles[name];
  const std::string path = ReplyMarkFolder() + "/" + name;
  if (file.fd >= 0 && StillTheFile(file.fd, path)) return file.fd;
  if (file.fd >= 0) close(file.fd);
  file.fd = OpenMarkFile(path);
  if (file.fd >= 0) {
    file.saidUnusable = false;
  } else if (!file.saidUnusable) {
    const std::string reason = ErrnoText(errno);
    ReportUnusable("the reply mark file " + path, reason.c_str());
    file.saidUnusable = true;
  }
  return file.fd;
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
    if (std::getenv("QM520_USB_LOCK_DIR") != nullptr) {
      // A folder of each program's own would let one program's mark go unseen by the others.
      std::fprintf(stderr,
                   "qm520 driver: QM520_USB_LOCK_DIR is no longer read: every program keeps its "
                   "reply marks in the same folder\n");
    }
    // The emulated bus: its programs all have it, and its controllers are not the machine's.
    if (const char* emulated = std::getenv("UMOCKDEV_DIR"); emulated != nullptr && *emulated == '/') {
      return emulated;
    }
    struct stat status {};
    if (stat("/run/lock", &status) == 0 && S_ISDIR(status.st_mode)) return "/run/lock";
    return "/tmp";
  }();
  return folder;
}

ReplyMark::ReplyMark(const usb::ControllerInfo& controller) : fd_(MarkFileOf(ReplyMarkName(controller))) {}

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
