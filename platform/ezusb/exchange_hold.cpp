#include "platform/ezusb/exchange_hold.h"

#include "platform/ezusb/controller_hold.h"
#include "platform/ezusb/exchange_mark.h"
#include "platform/ezusb/link_name.h"
#include "platform/usb_common/usb_settings.h"

namespace ezusb {
namespace {

thread_local ExchangeHold* t_exchange = nullptr;
thread_local PendingExchange* t_pending = nullptr;

}  // namespace

ExchangeHold::ExchangeHold(const char* name, Deadline deadline, bool unfinishedBefore) : name_(name) {
  const auto index = ControllerIndexOfLink(name);
  if (!index) {
    error_ = ERROR_FILE_NOT_FOUND;
    return;
  }
  HeldController held = HoldController(*index, deadline);
  if (!held.device) {
    error_ = held.error == ERROR_SUCCESS ? ERROR_GEN_FAILURE : held.error;
    return;
  }
  device_ = std::move(held.device);
  mark_ = std::move(held.mark);
  const bool marked = mark_ && mark_->MustDrain();
  if (marked || unfinishedBefore) device_->DropWaitingReplies();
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

PendingExchange::PendingExchange(const char* name, Deadline deadline, bool unfinishedBefore)
    : name_(name), deadline_(deadline), unfinishedBefore_(unfinishedBefore), outer_(t_pending) {
  t_pending = this;
}

PendingExchange::~PendingExchange() {
  t_pending = outer_;
  hold_.reset();
}

ExchangeHold* PendingExchange::HoldFor(const char* name) {
  PendingExchange* pending = t_pending;
  if (pending == nullptr || pending->name_ != name) return nullptr;
  if (!pending->hold_) pending->hold_ = std::make_unique<ExchangeHold>(name, pending->deadline_, pending->unfinishedBefore_);
  return pending->hold_.get();
}

bool PendingExchange::Holds(const char* name) {
  const PendingExchange* pending = t_pending;
  return pending != nullptr && pending->name_ == name && pending->hold_ && pending->hold_->Error() == ERROR_SUCCESS;
}

unsigned LockTimeoutMs() { return usb::TransferTimeoutMs(); }

}  // namespace ezusb
