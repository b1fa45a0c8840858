// How the transport underneath holds the index-th controller for one exchange: found, opened
// (on Linux after waiting for its node's lock until deadline), interface 0 claimed, with the
// mark of its last exchange. One implementation per transport:
// platform/usb/libusb_controller_hold.cpp on Linux, platform/winusb on Windows.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/ezusb/ezusb_device.h"
#include "platform/ezusb/exchange_mark.h"

namespace ezusb {

// The controller that an exchange holds, as a transport opened it.
struct HeldController {
  std::unique_ptr<Device> device;  // null when it could not be held; error says why
  std::unique_ptr<ExchangeMark> mark;
  DWORD error = ERROR_SUCCESS;
};

HeldController HoldController(std::size_t index, usb::Deadline deadline);

}  // namespace ezusb
