// Inside platform/usb only: what the process keeps of the bus between exchanges. The device
// list and descriptors, and each controller's device file opened but not claimed, do not stop
// another program from using a controller, so they are kept; the claim is not. All of it is
// looked up afresh when a controller went away, came back, or came back with other ids.
#pragma once

#include <libusb.h>
#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/usb/controller_info.h"
#include "platform/usb/node_lock.h"
#include "platform/usb_common/usb_setup.h"
#include "platform/usb_common/usb_status.h"

namespace usb {

// A libusb context and the controllers it found. It is replaced as a whole, never refreshed:
// libusb keeps a device's descriptors for as long as its context knows the device.
class Session {
 public:
  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  libusb_context* context() const { return context_; }

 private:
  libusb_context* context_ = nullptr;
};

// A controller's device file, open between exchanges, with its node opened for the lock;
// locked and claimed only while a handle holds it.
struct OpenDevice {
  std::shared_ptr<Session> session;  // outlives the handle
  libusb_device_handle* handle = nullptr;
  std::unique_ptr<NodeLock> lock;
  std::vector<std::uint8_t> endpoints;  // interface 0, alternate setting 0
  bool autoDetach = false;  // a kernel driver gave way once: it does so at every claim
  ~OpenDevice();
};

class Bus {
 public:
  // The process's bus (one per deliverable, as each links its own copy).
  static Bus& Process();
  ~Bus();

  std::vector<ControllerInfo> List();
  // The index-th controller; one not known yet is looked for afresh (see Hold).
  std::optional<ControllerInfo> Find(std::size_t index);
  // Opens (or reuses) the index-th controller's device file, waits until deadline for its
  // lock and claims interface 0. One that finds the device file dead looks everything up again
  // and tries once more.
  Status Hold(std::size_t index, Deadline deadline, Waiter waiter, std::shared_ptr<OpenDevice>& device,
              ControllerInfo& info);
  // Ends the claim, then lets go of the lock.
  static void Release(OpenDevice& device);
  // A transfer found the controller gone: the next lookup starts afresh.
  void Forget();

 private:
  struct Entry {
    ControllerInfo info;
    libusb_device* device = nullptr;  // referenced
    std::shared_ptr<OpenDevice> open;
  };
  void Renew();      // a new session, enumerated
  void Enumerate();  // the session's controllers, in bus and port order
  void Drop();
  Status OpenEntry(Entry& entry);
  // In a forked child: leaves what the parent opened to the parent (see usb_bus.cpp).
  void LeaveParentsState();

  std::mutex mutex_;
  pid_t owner_ = 0;  // the process whose session and device files these are
  std::shared_ptr<Session> session_;
  std::vector<Entry> entries_;
  bool stale_ = true;
};

}  // namespace usb
