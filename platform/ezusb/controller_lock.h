// The lock that programs share for one controller, so that one program's command and its reply
// are never split by another's. It is an advisory lock (flock) on a file named after the
// controller's bus and port, in the driver's lock folder:
//   QM520_USB_LOCK_DIR when set (the emulator points it at its own bus), else /run/lock, else /tmp;
//   the file is qm520-usb-<bus>-<port path>.lock, e.g. qm520-usb-1-1.4.lock.
// The file's first byte is '1' while the controller's read pipe may hold a reply that came too
// late for its command (see MarkLateRepliesPossible). Threads of one program take turns before
// they come here: this lock orders programs, not threads.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "platform/ezusb/ezusb_device.h"
#include "platform/usb/usb_device.h"

namespace ezusb {

using Deadline = std::chrono::steady_clock::time_point;

// The file name of a controller's lock, from its bus number and port path.
std::string ControllerLockName(const usb::ControllerInfo& controller);
// The folder of the lock files.
const std::string& LockFolder();

class ControllerLock {
 public:
  // Waits until deadline for the lock of the controller that link `name` names. A link that
  // names no attached controller needs no lock: the result is then an empty hold. Returns
  // nothing when another program kept the lock until the deadline.
  static std::optional<std::unique_ptr<ControllerLock>> Acquire(const char* name, Deadline deadline);

  ~ControllerLock();
  ControllerLock(const ControllerLock&) = delete;
  ControllerLock& operator=(const ControllerLock&) = delete;

 private:
  explicit ControllerLock(std::string key) : key_(std::move(key)) {}
  std::string key_;
};

// How long a caller waits for the lock: the transfer timeout.
unsigned LockTimeoutMs();

// After a failed transfer the controller may still send the reply it owed: the next link to
// open drops what waits on the read pipes first. Shared with other programs through the lock
// file; kept in the process instead when the file cannot be written.
void MarkLateRepliesPossible(const std::string& key);
// Whether a late reply may wait; clears the mark.
bool TakeLateRepliesPossible(const std::string& key);

// Within one exchange the claim outlives the link that took it: a link that closes while this
// process holds its controller's lock parks its claimed device here, the exchange's next link
// takes it back (the library's packet and its reply are two links), and the claim ends with
// the lock. So no program that takes no lock can slip in between, and between two exchanges
// the controller is free. Returns whether the device was parked (moved from `device`).
bool ParkClaim(const std::string& key, std::unique_ptr<Device>& device);
std::unique_ptr<Device> TakeParkedClaim(const std::string& key);

}  // namespace ezusb
