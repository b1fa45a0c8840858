// One controller as the bus shows it, and who waits for its lock: what the listing, the lock
// and the held device (usb_device.h) share. NodePath() is each platform's own
// (usb_device.cpp, controller_links_win32.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/usb_common/usb_settings.h"

namespace usb {

// One attached controller as enumeration found it.
struct ControllerInfo {
  std::uint8_t busNumber = 0;
  std::vector<std::uint8_t> portPath;
  std::uint8_t deviceAddress = 0;
  UsbId id;
  // The device node, /dev/bus/usb/BBB/DDD.
  std::string NodePath() const;
};

// Who waits for a controller's lock: a command, or an update, which programs that keep asking
// the controller give way to (node_lock.h).
enum class Waiter { Command, Update };

}  // namespace usb
