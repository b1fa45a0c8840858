#include "platform/usb/node_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <thread>

#include "platform/usb_common/errno_text.h"
#include "platform/usb_common/usb_settings.h"

namespace usb {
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
// How often a command that gave way to an update looks whether the update still waits.
constexpr auto kGiveWayInterval = 1ms;

// Open file description locks on the node's first bytes (they never meet flock): waiting
// programs hold a read lock on byte 0, so that one that lets go can tell whether another
// waits; a waiting update holds a write lock on byte 1.
constexpr off_t kWaitingByte = 0;
constexpr off_t kUpdateByte = 1;

bool SetRange(int fd, short type, off_t byte) {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = byte;
  range.l_len = 1;
  return fcntl(fd, F_OFD_SETLK, &range) == 0;
}

// Whether another open file holds a lock on the byte that a lock of this type would meet.
bool RangeTaken(int fd, short type, off_t byte) {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = byte;
  range.l_len = 1;
  return fcntl(fd, F_OFD_GETLK, &range) == 0 && range.l_type != F_UNLCK;
}

bool SetWaiting(int fd, bool waiting) { return SetRange(fd, waiting ? F_RDLCK : F_UNLCK, kWaitingByte); }

bool AnotherProgramWaits(int fd) { return RangeTaken(fd, F_WRLCK, kWaitingByte); }

bool AnUpdateWaits(int fd) { return RangeTaken(fd, F_RDLCK, kUpdateByte); }

// The longest exchange of a command already under way: its packet and its reply, each up to
// the transfer timeout, and a drop of what waited before it (8 reads of 20 ms on each of the
// two IN pipes, and some).
std::chrono::milliseconds LongestCommandExchange() { return std::chrono::milliseconds(2 * TransferTimeoutMs() + 400); }

void ReportNoUpdateFlag(const std::string& nodePath, int error) {
  static std::atomic<bool> said{false};
  if (said.exchange(true)) return;
  std::fprintf(stderr,
               "qm520 driver: cannot raise the update's flag on %s (%s); the update waits for the "
               "controller as any command does, so programs that keep it busy can make it fail busy\n",
               nodePath.c_str(), ErrnoText(error).c_str());
}

}  // namespace

NodeLock::NodeLock(const std::string& nodePath) : nodePath_(nodePath) {
  fd_ = open(nodePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd_ < 0) openError_ = errno;
}

NodeLock::~NodeLock() {
  if (fd_ >= 0) close(fd_);
}

bool NodeLock::TakeInProcess(Deadline deadline) {
  std::unique_lock lock(mutex_);
  if (!released_.wait_until(lock, deadline, [this] { return !heldInProcess_; })) return false;
  heldInProcess_ = true;
  return true;
}

void NodeLock::GiveInProcess() {
  {
    std::lock_guard lock(mutex_);
    heldInProcess_ = false;
    lastRelease_ = Clock::now();
  }
  released_.notify_one();
}

int NodeLock::RaiseUpdateFlag(Deadline deadline) {
  // A write lock needs a node opened for writing, as libusb opens it: only a user who may use
  // the controller can raise the flag.
  const int fd = open(nodePath_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    ReportNoUpdateFlag(nodePath_, errno);
    return -1;
  }
  for (;;) {
    if (SetRange(fd, F_WRLCK, kUpdateByte)) return fd;
    const int error = errno;
    if (error == EINTR) continue;
    // EAGAIN: another update waits for the same controller; this one waits its turn.
    if (error != EAGAIN && error != EACCES) ReportNoUpdateFlag(nodePath_, error);
    if ((error != EAGAIN && error != EACCES) || Clock::now() >= deadline) {
      close(fd);
      return -1;
    }
    std::this_thread::sleep_for(kGiveWayInterval);
  }
}

Status NodeLock::TakeBy(Deadline deadline) {
  if (!TakeInProcess(deadline)) return Status::Busy;
  Clock::time_point lastRelease;
  {
    std::lock_guard lock(mutex_);
    lastRelease = lastRelease_;
  }
  if (const auto now = Clock::now(); now - lastRelease < kCourtesyWindow) {
    const auto until = std::min(deadline, now + kCourtesyLimit);
    while (AnotherProgramWaits(fd_) && Clock::now() < until) std::this_thread::sleep_for(kRetryInterval);
  }
  bool announced = false;
  Status status = Status::Busy;
  for (;;) {
    if (flock(fd_, LOCK_EX | LOCK_NB) == 0) {
      status = Status::Ok;
      break;
    }
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) {
      // A node that takes no lock cannot keep anyone out: the exchange does not go ahead.
      status = Status::Other;
      break;
    }
    if (!announced) announced = SetWaiting(fd_, true);
    if (Clock::now() >= deadline) break;
    std::this_thread::sleep_for(kRetryInterval);
  }
  if (announced) SetWaiting(fd_, false);
  if (status != Status::Ok) GiveInProcess();
  return status;
}

Status NodeLock::LockBy(Deadline deadline, Waiter waiter) {
  if (fd_ < 0) return openError_ == EACCES || openError_ == EPERM ? Status::AccessDenied : Status::Other;
  if (waiter == Waiter::Update) {
    const int flag = RaiseUpdateFlag(deadline);
    if (flag >= 0) deadline += LongestCommandExchange();
    const Status status = TakeBy(deadline);
    if (flag >= 0) close(flag);  // the flag goes down once the update holds the controller
    return status;
  }
  for (;;) {
    const Status status = TakeBy(deadline);
    if (status != Status::Ok || !AnUpdateWaits(fd_)) return status;
    // An update waits: this command lets go, in this program too (the update may be another
    // thread of it), and comes back once the update has had the controller.
    Unlock();
    while (AnUpdateWaits(fd_)) {
      if (Clock::now() >= deadline) return Status::Busy;
      std::this_thread::sleep_for(kGiveWayInterval);
    }
  }
}

void NodeLock::Unlock() {
  flock(fd_, LOCK_UN);
  GiveInProcess();
}

}  // namespace usb
