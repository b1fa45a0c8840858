// The Linux transport's hold on a controller: libusb through platform/usb, the mark in a file
// every program finds (reply_mark.h), and the flag of an update that waits (update_flag.h).
#include <chrono>
#include <cstdio>

#include "platform/ezusb/access_denied_hint.h"
#include "platform/ezusb/controller_hold.h"
#include "platform/ezusb/libusb_ezusb_device.h"
#include "platform/ezusb/reply_mark.h"
#include "platform/ezusb/update_flag.h"
#include "platform/ezusb/update_turn.h"
#include "platform/usb/usb_device.h"

namespace ezusb {
namespace {

HeldController Failed(const usb::OpenedController& held) {
  HeldController result;
  if (held.status == usb::Status::AccessDenied) {
    ProcessAccessDeniedHint().Report(held.info.NodePath(), stderr);
  }
  result.error = WindowsErrorOf(held.status == usb::Status::Ok ? usb::Status::Other : held.status);
  return result;
}

HeldController Held(usb::OpenedController held) {
  HeldController result;
  result.mark = std::make_unique<ReplyMark>(held.info);
  result.device = std::make_unique<LibusbDevice>(std::move(held.handle));
  return result;
}

// An update raises its flag, then waits for the lock for as long as the exchange already under
// way may last beyond its own timeout; the flag goes down once it holds the controller.
HeldController HoldForUpdate(std::size_t index, usb::Deadline deadline) {
  WaitingUpdate flag;
  if (const auto controller = usb::FindController(index); controller && flag.Raise(*controller, deadline)) {
    deadline += std::chrono::milliseconds(UpdateWaitExtraMs());
  }
  auto held = usb::DeviceHandle::HoldController(index, deadline);
  return held.handle ? Held(std::move(held)) : Failed(held);
}

}  // namespace

// A command that got the lock while an update waits gives way: it lets go and tries again once
// the update has had the controller, within its own timeout.
HeldController HoldController(std::size_t index, usb::Deadline deadline) {
  if (UpdateTurn::Active()) return HoldForUpdate(index, deadline);
  for (;;) {
    auto held = usb::DeviceHandle::HoldController(index, deadline);
    if (!held.handle) return Failed(held);
    if (!UpdateWaits(held.info)) return Held(std::move(held));
    const usb::ControllerInfo controller = held.info;
    held.handle.reset();  // the claim, then the lock
    if (!WaitWhileUpdateWaits(controller, deadline)) {
      held.status = usb::Status::Busy;
      return Failed(held);
    }
  }
}

}  // namespace ezusb
