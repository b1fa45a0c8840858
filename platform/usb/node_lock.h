// Inside platform/usb only: the lock that programs share for one controller, an advisory lock
// (flock) on the controller's own device node, /dev/bus/usb/BBB/DDD. Whoever may open the node
// may lock it; the kernel lets go when a program ends however it ends, so nothing is left
// behind; and the lock belongs to the device that is open, not to a name looked up earlier.
// Threads of one program are kept apart here too (one open file shares its flock).
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "platform/usb/usb_device.h"
#include "platform/usb/usb_status.h"

namespace usb {

class NodeLock {
 public:
  // Opens the node for locking (read-only, never blocking: it is not read).
  explicit NodeLock(const std::string& nodePath);
  ~NodeLock();
  NodeLock(const NodeLock&) = delete;
  NodeLock& operator=(const NodeLock&) = delete;

  // Waits until deadline for the lock. Busy when another program or thread kept it that long;
  // AccessDenied or Other when the node cannot be locked at all (the exchange must not go on).
  Status LockBy(Deadline deadline);
  void Unlock();

 private:
  bool TakeInProcess(Deadline deadline);
  void GiveInProcess();

  int fd_ = -1;
  int openError_ = 0;
  std::mutex mutex_;
  std::condition_variable released_;
  bool heldInProcess_ = false;
  std::chrono::steady_clock::time_point lastRelease_{};
};

}  // namespace usb
