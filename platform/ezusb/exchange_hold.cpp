#include "platform/ezusb/exchange_hold.h"

#include "platform/ezusb/controller_hold.h"
#include "platform/ezusb/exchange_mark.h"
#include "platform/ezusb/link_name.h"
#include "platform/ezusb/update_turn.h"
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
  dropOwed_ = marked || unfinishedBefore;
  // An update's exchange sends control requests alone (the RAM load, the EEPROM requests), and
  // reads no reply: it leaves the drop to a bulk transfer of its own, if any, or to the next
  // exchange. Any other exchange drops what waits at once.
  if (dropOwed_ && !UpdateTurn::Active()) BulkStarting();
}

ExchangeHold::ExchangeHold(std::unique_ptr<Device> device) : device_(std::move(device)) {}

ExchangeHold::~ExchangeHold() {
  // A drop still owed passes to the next exchange: it sets the mark, if it was not set already.
  if (mark_ && dropOwed_) mark_->Set();
  else if (mark_ && !owed_) mark_->Clear();
  mark_.reset();
  device_.reset();  // the claim, then the lock
}

void ExchangeHold::BulkStarting() {
  if (!dropOwed_) return;
  dropOwed_ = false;
  device_->DropWaitingReplies();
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
  // Restores the enclosing exchange, so nested ones must end in reverse order.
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
