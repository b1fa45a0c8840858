// One exchange's hold on a controller: from a command's packet to its reply, or for a whole
// update, nobody else talks to it. The hold looks the controller up once and has its transport
// hold it (controller_hold.h: on Linux after the lock on its device node, which the kernel lets
// go of however a program ends); every link the exchange opens talks to that same controller,
// so the lock always names the controller the exchange talks to. When the controller's last
// exchange did not finish (its caller was killed, crashed or gave up), what waits on the IN
// pipes is dropped before this exchange starts (exchange_mark.h); an update's exchange (control
// requests alone: it reads no reply) drops it only before a bulk transfer of its own, and else
// leaves the mark set for the next exchange.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "platform/ezusb/ezusb_device.h"
#include "platform/ezusb/request_decoding.h"
#include "platform/win32/win32.h"

namespace ezusb {

using Deadline = usb::Deadline;

class ExchangeMark;

class ExchangeHold final : public ReplyLedger {
 public:
  // Holds the controller that link `name` ("2qm5s-N") names, waiting for its lock until
  // deadline. Error() then tells what failed: ERROR_FILE_NOT_FOUND for a link that names no
  // controller, ERROR_BUSY when another program kept it until the deadline,
  // ERROR_ACCESS_DENIED (on Linux with the process's one stderr hint) when it cannot be opened.
  // unfinishedBefore: the caller knows, whatever the mark says, that the last exchange did not
  // finish (on Windows its program ended holding the controller's mutex); what waits is dropped.
  ExchangeHold(const char* name, Deadline deadline, bool unfinishedBefore = false);
  // For tests of the decoding: a device of their own, with no lock and no mark.
  explicit ExchangeHold(std::unique_ptr<Device> device);
  // Clears the mark when every reply came (or sets it when a drop is still owed); ends the
  // claim, then the lock.
  ~ExchangeHold() override;
  ExchangeHold(const ExchangeHold&) = delete;
  ExchangeHold& operator=(const ExchangeHold&) = delete;

  DWORD Error() const { return error_; }
  const std::string& LinkName() const { return name_; }
  Device& device() { return *device_; }

  // Before each bulk transfer: drops what waits on the IN pipes when the last exchange did not
  // finish and it was not dropped yet.
  void BulkStarting() override;
  // Before a packet on a bulk pipe: a reply is owed from now on.
  void PacketGoing() override;
  // A reply came whole: nothing is owed any more.
  void ReplyCame() override;

 private:
  std::string name_;
  DWORD error_ = ERROR_SUCCESS;
  std::unique_ptr<Device> device_;
  std::unique_ptr<ExchangeMark> mark_;
  bool owed_ = false;
  bool dropOwed_ = false;  // the IN pipes are to be drained before the first bulk transfer
};

// The exchange of the calling thread, set by the channel for the length of an exchange: links
// that the thread opens for the same link name use its controller instead of a lookup of their
// own. Null when the thread has none.
void SetThreadExchange(ExchangeHold* hold);
ExchangeHold* ThreadExchange();

// An exchange whose controller is held only once a link of it first opens, and then until the
// exchange ends. On Windows an exchange starts before anyone knows which route its links take:
// the chip maker's driver link comes first, and only when it does not open is the controller
// held through WinUSB. It is the calling thread's pending exchange for its lifetime.
class PendingExchange {
 public:
  PendingExchange(const char* name, Deadline deadline, bool unfinishedBefore = false);
  ~PendingExchange();
  PendingExchange(const PendingExchange&) = delete;
  PendingExchange& operator=(const PendingExchange&) = delete;

  // The calling thread's pending exchange for name, holding its controller from now on; null
  // when the thread has none for that name.
  static ExchangeHold* HoldFor(const char* name);
  // Whether the calling thread's pending exchange for name already holds its controller: its
  // links then take that route again without trying the other first.
  static bool Holds(const char* name);

 private:
  std::string name_;
  Deadline deadline_;
  bool unfinishedBefore_;
  std::unique_ptr<ExchangeHold> hold_;
  PendingExchange* outer_ = nullptr;
};

// How long a caller waits for a controller's lock: the transfer timeout.
unsigned LockTimeoutMs();

}  // namespace ezusb
