// The Linux transport's hold on a controller: libusb through platform/usb, the mark in a file
// every program finds (reply_mark.h). An update waits as one (update_turn.h), so that the
// commands of other programs give way to it.
#include <cstdio>

#include "platform/usb/access_denied_hint.h"
#include "platform/ezusb/controller_hold.h"
#include "platform/usb/libusb_ezusb_device.h"
#include "platform/usb/reply_mark.h"
#include "platform/ezusb/update_turn.h"
#include "platform/usb/usb_device.h"

namespace ezusb {

HeldController HoldController(std::size_t index, usb::Deadline deadline) {
  HeldController result;
  const auto waiter = UpdateTurn::Active() ? usb::Waiter::Update : usb::Waiter::Command;
  auto held = usb::DeviceHandle::HoldController(index, deadline, waiter);
  if (!held.handle) {
    if (held.status == usb::Status::AccessDenied) {
      ProcessAccessDeniedHint().Report(held.info.NodePath(), stderr);
    }
    result.error = WindowsErrorOf(held.status == usb::Status::Ok ? usb::Status::Other : held.status);
    return result;
  }
  result.device = std::make_unique<LibusbDevice>(std::move(held.handle));
  result.mark = std::make_unique<ReplyMark>(held.info);
  return result;
}

}  // namespace ezusb
