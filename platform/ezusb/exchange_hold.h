// One exchange's hold on a controller: from a command's packet to its reply, or for a whole
// update, nobody else talks to it. The hold looks the controller up once, opens it, waits for
// its lock (flock on its device node, which the kernel lets go of however a program ends) and
// claims it; every link the exchange opens talks to that same controller, so the lock always
// names the controller the exchange talks to. When the controller's last exchange did not
// finish (its caller was killed, crashed or gave up), what waits on the IN pipes is dropped
// before this exchange starts (reply_mark.h).
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "platform/ezusb/ezusb_device.h"
#include "platform/win32/win32.h"

namespace ezusb {

using Deadline = usb::Deadline;

class ReplyMark;

class ExchangeHold {
 public:
  // Holds the controller that link `name` ("2qm5s-N") names, waiting for its lock until
  // deadline. Error() then tells what failed: ERROR_FILE_NOT_FOUND for a link that names no
  // controller, ERROR_BUSY when another program kept it until the deadline,
  // ERROR_ACCESS_DENIED (with the process's one stderr hint) when its node cannot be opened.
  ExchangeHold(const char* name, Deadline deadline);
  // For tests of the decoding: a device of their own, with no lock and no mark.
  explicit ExchangeHold(std::unique_ptr<Device> device);
  // Clears the mark when every reply came; ends the claim, then the lock.
  ~ExchangeHold();
  ExchangeHold(const ExchangeHold&) = delete;
  ExchangeHold& operator=(const ExchangeHold&) = delete;

  DWORD Error() const { return error_; }
  const std::string& LinkName() const { return name_; }
  Device& device() { return *device_; }

  // Before a packet on a bulk pipe: a reply is owed from now on.
  void PacketGoing();
  // A reply came whole: nothing is owed any more.
  void ReplyCame();

 private:
  std::string name_;
  DWORD error_ = ERROR_SUCCESS;
  std::unique_ptr<Device> device_;
  std::unique_ptr<ReplyMark> mark_;
  bool owed_ = false;
};

// The exchange of the calling thread, set by the channel for the length of an exchange: links
// that the thread opens for the same link name use its controller instead of a lookup of their
// own. Null when the thread has none.
void SetThreadExchange(ExchangeHold* hold);
ExchangeHold* ThreadExchange();

// How long a caller waits for a controller's lock: the transfer timeout.
unsigned LockTimeoutMs();

}  // namespace ezusb
