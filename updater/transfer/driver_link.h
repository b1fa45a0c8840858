// One pass's use of the driver link: the controller's exchange lock and the link, taken at the
// pass's start and let go at its end or on any other way out (a failed request, a file error
// raised as an exception). Holding the lock for the whole pass keeps every other program's
// commands out from between its requests.
#pragma once

#include <optional>
#include <string>

#include "channel/driver_channel.h"
#include "channel/error_code_text.h"
#include "channel/exchange_lock.h"
#include "platform/ezusb/update_turn.h"

// The link every pass opens: "2qm5s-0", the first controller, unless a front end chooses
// another instance for the whole process, as qmDevice does for the library. instance is 0 to
// 64; false (nothing changes) for anything else.
bool SelectTransferInstance(int instance);
const char* TransferLinkName();

// Holds the passes' controller for a whole sequence of passes (an update, a verify), from the
// first request of the RAM load to the last read of the verify, boxes included: no other
// program's command gets in between two passes, where it would meet the helper firmware. When
// another program keeps the controller at the start, each pass tries on its own and says so.
// Like each pass's own open, it waits as an update: programs that keep asking the controller
// give way to it (platform/ezusb/update_turn.h).
class SequenceHold {
 public:
  SequenceHold() : lock_(TakeAsUpdate()) {}

  // False when another program kept the controller until the lock's timeout.
  bool Held() const { return lock_.Held(); }

 private:
  static ExchangeLock TakeAsUpdate() {
    const ezusb::UpdateTurn turn;
    return ExchangeLock(TransferLinkName());
  }
  ExchangeLock lock_;
};

class DriverLink {
 public:
  DriverLink() = default;
  ~DriverLink() { Close(); }
  DriverLink(const DriverLink&) = delete;
  DriverLink& operator=(const DriverLink&) = delete;

  // Takes the lock and opens the passes' link; on failure g_hDriver is cleared.
  bool Open() {
    {
      const ezusb::UpdateTurn turn;
      lock_.emplace(TransferLinkName());
    }
    busy_ = !lock_->Held();
    open_ = !busy_ && OpenDriver(TransferLinkName());
    if (!open_) {
      g_hDriver = nullptr;
      lock_.reset();
    }
    return open_;
  }

  // Open failed because another program kept the controller for the whole timeout.
  bool Busy() const { return busy_; }

  // What a pass shows when Open failed: the controller kept busy by another program for the
  // whole timeout, or no link.
  std::string OpenFailureText() const { return OpenFailureText(busy_); }
  static std::string OpenFailureText(bool busy) {
    return busy ? "Failed to open USB port!!!\n" + ErrorCodeText(ERROR_BUSY) +
                      ": another program is using the controller."
                : "Failed to open USB port!!!";
  }

  // Closes g_hDriver, which then keeps the closed value until the next open, and lets go of
  // the lock.
  void Close() {
    if (open_) {
      open_ = false;
      CloseDriver(g_hDriver);
    }
    lock_.reset();
  }

 private:
  bool open_ = false;
  bool busy_ = false;
  std::optional<ExchangeLock> lock_;
};
