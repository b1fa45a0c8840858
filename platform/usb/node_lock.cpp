#include "platform/usb/node_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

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

// Waiting programs hold a read lock (an open file description lock, which never meets flock)
// on the node's first byte, so that one that lets go can tell whether another waits.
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

}  // namespace

NodeLock::NodeLock(const std::string& nodePath) {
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

Status NodeLock::LockBy(Deadline deadline) {
  if (fd_ < 0) return openError_ == EACCES || openError_ == EPERM ? Status::AccessDenied : Status::Other;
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

void NodeLock::Unlock() {
  flock(fd_, LOCK_UN);
  GiveInProcess();
}

}  // namespace usb
