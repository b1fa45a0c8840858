// The Linux flag of an update that waits for a controller: a second small file beside the
// controller's mark file (reply_mark.h), qm520-usb-<bus>-<ports>.update, judged by the same
// rule (a regular file every user may read and write, opened without following links).
//
// flock has no queue: with commands that each hold a controller for their whole timeout (a
// chip that answers nothing), an update waiting for the lock could lose every round. So an
// update first holds the flag exclusively, then waits for the exchange lock; a command that
// got the exchange lock tries the flag shared, without blocking, and when it cannot, lets go
// of the exchange lock and waits until the flag is down (within its own timeout) before it
// tries again. The update then gets the controller once the exchange already under way ends.
// The flag goes down when the update holds the controller, or however the updater ends.
#pragma once

#include "platform/usb/usb_device.h"

namespace ezusb {

// Whether an update waits for this controller now. A flag file that is missing or unusable
// raises nothing.
bool UpdateWaits(const usb::ControllerInfo& controller);

// Until the deadline, waits while an update waits for this controller; false when it still
// does at the deadline.
bool WaitWhileUpdateWaits(const usb::ControllerInfo& controller, usb::Deadline deadline);

// An update's flag, raised for the object's lifetime once Raise succeeded.
class WaitingUpdate {
 public:
  WaitingUpdate() = default;
  ~WaitingUpdate();
  WaitingUpdate(const WaitingUpdate&) = delete;
  WaitingUpdate& operator=(const WaitingUpdate&) = delete;

  // Raises the flag, waiting until deadline while another update has it raised. False when it
  // cannot be raised: the file is unusable (said once per program and file) or the other
  // update kept it; the update then waits for the lock as a command does.
  bool Raise(const usb::ControllerInfo& controller, usb::Deadline deadline);

 private:
  int fd_ = -1;
};

// How much longer than its timeout an update waits for the exchange lock once its flag is up:
// the longest exchange of a command already under way (its packet and its reply, each up to
// the transfer timeout, and a drop of what waited before it).
unsigned UpdateWaitExtraMs();

}  // namespace ezusb
