// Whether a controller's last exchange finished. A reply whose caller died, gave up or was
// killed stays in the chip's IN FIFO until someone reads it, and only the next caller, from any
// program, can clean up. So an exchange sets a mark before its packet and clears it after its
// reply; whoever finds it set drops what waits on the IN pipes first.
//
// The mark is the first byte of a small file that every user's programs share, named after the
// controller's bus and port path, e.g. qm520-usb-1-1.4.mark. Every program must find the same
// file, so its folder is no program's own choice: /run/lock (/tmp where there is none), or the
// emulated bus's own folder (UMOCKDEV_DIR, without which no program reaches that bus). The file
// only saves time, and every program judges it by the same rule: it is used only when it is a
// regular file that every user may read and write. Otherwise (a link, a FIFO, a folder or a
// private file in its place, a read-only folder), no program uses it and every exchange drops
// what waits first, so the order of replies never depends on it.
#pragma once

#include <string>

#include "platform/usb/usb_device.h"

namespace ezusb {

// The mark file's name, from the controller's bus number and port path.
std::string ReplyMarkName(const usb::ControllerInfo& controller);
// The folder of the mark files.
const std::string& ReplyMarkFolder();

class ReplyMark {
 public:
  explicit ReplyMark(const usb::ControllerInfo& controller);
  ~ReplyMark();
  ReplyMark(const ReplyMark&) = delete;
  ReplyMark& operator=(const ReplyMark&) = delete;

  // Whether the IN pipes must be drained before this exchange: the mark is set, or cannot be
  // read.
  bool MustDrain();
  // Before a packet: its reply is owed from now on.
  void Set();
  // After the exchange's replies came: clears the mark.
  void Clear();

 private:
  int fd_ = -1;
  bool set_ = false;  // as this exchange last wrote or read it
};

}  // namespace ezusb
