#include "platform/ezusb/exchange_hold.h"

#include <cstdio>

#include "platform/ezusb/access_denied_hint.h"
#include "platform/ezusb/libusb_ezusb_device.h"
#include "platform/ezusb/link_name.h"
#include "platform/ezusb/reply_mark.h"
#include "platform/ezusb/windows_error.h"
#include "platform/usb/usb_settings.h"

namespace ezusb {
namespace {

thread_local ExchangeHold* t_exchange = nullptr;

}  // namespace

ExchangeHold::ExchangeHold(const char* name, Deadline deadline) : name_(name) {
  const auto index = ControllerIndexOfLink(name);
  if (!index) {
    error_ = ERROR_FILE_NOT_FOUND;
    return;
  }
  auto held = usb::DeviceHandle::HoldController(*index, deadline);
  if (!held.handle) {
    if (held.status == usb::Status::AccessDenied) {
      ProcessAccessDeniedHint().Report(held.info.NodePath(), stderr);
    }
    error_ = WindowsErrorOf(held.status == usb::Status::Ok ? usb::Status::Other : held.status);
    return;
  }
  device_ = std::make_unique<LibusbDevice>(std::move(held.handle));
  mark_ = std::make_unique<ReplyMark>(held.info);
  if (mark_->MustDrain()) device_->DropWaitingReplies();
}

ExchangeHold::ExchangeHold(std::unique_ptr<Device> device) : device_(std::move(device)) {}

ExchangeHold::~ExchangeHold() {
  if (mark_ && !owed_) mark_->Clear();
  mark_.reset();
  device_.reset();  // the claim, then the lock
}

void ExchangeHold::PacketGoing() {
  owed_ = true;
  if (mark_) mark_->Set();
}

void ExchangeHold::ReplyCame() { owed_ = false; }

void SetThreadExchange(ExchangeHold* hold) { t_exchange = hold; }

ExchangeHold* ThreadExchange() { return t_exchange; }

unsigned LockTimeoutMs() { return usb::TransferTimeoutMs(); }

}  // namespace ezusb
