// Inside platform/usb only: the lock that programs share for one controller, an advisory lock
// (flock) on the controller's own device node, /dev/bus/usb/BBB/DDD. Whoever may open the node
// may lock it; the kernel lets go when a program ends however it ends, so nothing is left
// behind; and the lock belongs to the device that is open, not to a name looked up earlier.
// Threads of one program are kept apart here too (one open file shares its flock).
//
// flock has no queue: with commands that each hold a controller for their whole timeout (a chip
// that answers nothing), an update waiting for the lock could lose every round. So a waiting
// update first raises a flag on the same node (a write lock on its byte 1, which only a user
// who may open the node for writing can take), then waits for the lock beyond its timeout for
// as long as the command under way may last; a command that got the lock while the flag is up
// lets go and waits, within its own timeout, until the flag is down. The flag goes down once
// the update holds the lock, and with the updater however it ends.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "platform/usb/controller_info.h"
#include "platform/usb_common/usb_setup.h"
#include "platform/usb_common/usb_status.h"

namespace usb {

class NodeLock {
 public:
  // Opens the node for locking (read-only, never blocking: it is not read).
  explicit NodeLock(const std::string& nodePath);
  ~NodeLock();
  NodeLock(const NodeLock&) = delete;
  NodeLock& operator=(const NodeLock&) = delete;

  // Waits until deadline for the lock (an update: longer, see above). Busy when another program
  // or thread kept it that long; AccessDenied or Other when the node cannot be locked at all
  // (the exchange must not go on).
  Status LockBy(Deadline deadline, Waiter waiter);
  void Unlock();

 private:
  bool TakeInProcess(Deadline deadline);
  void GiveInProcess();
  Status TakeBy(Deadline deadline);
  // The update's flag raised on an open file of its own (-1: it cannot be, said once).
  int RaiseUpdateFlag(Deadline deadline);

  std::string nodePath_;
  int fd_ = -1;
  int openError_ = 0;
  std::mutex mutex_;
  std::condition_variable released_;
  bool heldInProcess_ = false;
  std::chrono::steady_clock::time_point lastRelease_{};
};

}  // namespace usb
