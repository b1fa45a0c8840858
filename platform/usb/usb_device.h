// The controllers on the USB bus: finding them in a stable order, opening one with its
// interface claimed, and its control and bulk transfers, each bounded by the transfer timeout.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/usb/controller_info.h"
#include "platform/usb_common/usb_settings.h"
#include "platform/usb_common/usb_setup.h"
#include "platform/usb_common/usb_status.h"

namespace usb {

// The attached devices whose ids are in ControllerIds(), by bus number, then port path.
std::vector<ControllerInfo> ListControllers();
// The same, the bus looked at afresh whatever the process knew of it (and again at the next
// use).
std::vector<ControllerInfo> ListControllersAfresh();
// The index-th of them; when the process knows fewer, the bus is looked at afresh first.
std::optional<ControllerInfo> FindController(std::size_t index);

class DeviceHandle;

struct OpenedController {
  std::unique_ptr<DeviceHandle> handle;  // null when the open failed
  Status status = Status::Other;
  ControllerInfo info;                   // filled when the controller was found
};

// A held controller: its lock taken (flock on its device node, see node_lock.h) and interface 0
// claimed; both end with the object, the claim first. The device file stays open for the next
// exchange (it stops no other program), and the device list is kept until a transfer or a
// claim finds a controller gone.
class DeviceHandle {
 public:
  // Opens the index-th controller of ListControllers() (or reuses its open device file), waits
  // until deadline for its lock (Busy when another program kept it) and claims interface 0,
  // detaching a kernel driver bound to it for as long as the claim lasts.
  static OpenedController HoldController(std::size_t index, Deadline deadline, Waiter waiter = Waiter::Command);

  ~DeviceHandle();
  DeviceHandle(const DeviceHandle&) = delete;
  DeviceHandle& operator=(const DeviceHandle&) = delete;

  // The address of the n-th endpoint of interface 0, alternate setting 0.
  std::optional<std::uint8_t> EndpointOfPipe(std::size_t pipe) const;

  // One control transfer; the direction is bit 7 of setup.requestType.
  Status Control(const SetupPacket& setup, std::uint8_t* data, std::uint16_t length,
                 std::size_t& transferred);
  // One bulk transfer on endpoint; the direction is bit 7 of its address. A stalled
  // endpoint is cleared again, so that the next exchange finds it usable.
  Status Bulk(std::uint8_t endpoint, std::uint8_t* data, std::size_t length,
              std::size_t& transferred);
  // The same with its own timeout.
  Status Bulk(std::uint8_t endpoint, std::uint8_t* data, std::size_t length,
              std::size_t& transferred, unsigned timeoutMs);

 private:
  struct Impl;
  explicit DeviceHandle(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace usb
