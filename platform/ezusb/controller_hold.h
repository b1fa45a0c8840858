// How the transport underneath holds the index-th controller for one exchange: found, opened
// (on Linux after waiting for its node's lock until deadline), interface 0 claimed, with the
// mark of its last exchange. One implementation per transport: libusb_controller_hold.cpp on
// Linux, platform/winusb on Windows.
#pragma once

#include <cstddef>

#include "platform/ezusb/ezusb_device.h"
#include "platform/ezusb/exchange_mark.h"

namespace ezusb {

HeldController HoldController(std::size_t index, usb::Deadline deadline);

}  // namespace ezusb
