// Whether a controller's last exchange finished. A reply whose caller died, gave up or was
// killed stays in the chip's IN FIFO until someone reads it, and only the next caller, from any
// program, can clean up. So an exchange sets a mark before its packet and clears it after its
// reply; whoever finds it set drops what waits on the IN pipes first. Each transport keeps the
// mark where every program finds it (platform/usb/reply_mark.h on Linux, platform/winusb on
// Windows).
#pragma once

namespace ezusb {

class ExchangeMark {
 public:
  virtual ~ExchangeMark() = default;
  // Whether the IN pipes must be drained before this exchange: the mark is set, or cannot be
  // read.
  virtual bool MustDrain() = 0;
  // Before a packet: its reply is owed from now on.
  virtual void Set() = 0;
  // After the exchange's replies came: clears the mark.
  virtual void Clear() = 0;
};

}  // namespace ezusb
