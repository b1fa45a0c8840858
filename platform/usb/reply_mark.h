// The Linux transport's mark of whether a controller's last exchange finished
// (exchange_mark.h).
//
// The mark is the first byte of a small file that every user's programs share, named after the
// controller's bus and port path, e.g. qm520-usb-1-1.4.mark. Every program must find the same
// file, so its folder is no program's own choice: /run/lock (/tmp where there is none), or the
// emulated bus's own folder (UMOCKDEV_DIR, without which no program reaches that bus). The file
// only saves time, and every program judges it by the same rule: it is used only when it is a
// regular file that every user may read and write. Otherwise (a link, a FIFO, a folder or a
// private file in its place, a read-only folder), no program uses it and every exchange drops
// what waits first, so the order of replies never depends on it. A file that a program makes
// starts set: an exchange that did not finish while there was no usable file left no mark, so
// the first exchange on a new file drops what waits (once per new file).
#pragma once

#include <string>

#include "platform/ezusb/exchange_mark.h"
#include "platform/usb/usb_device.h"

namespace ezusb {

// The mark file's name, from the controller's bus number and port path.
std::string ReplyMarkName(const usb::ControllerInfo& controller);
// The folder of the mark files.
const std::string& ReplyMarkFolder();

class ReplyMark final : public ExchangeMark {
 public:
  explicit ReplyMark(const usb::ControllerInfo& controller);
  ~ReplyMark() override;
  ReplyMark(const ReplyMark&) = delete;
  ReplyMark& operator=(const ReplyMark&) = delete;

  bool MustDrain() override;
  void Set() override;
  void Clear() override;

 private:
  int fd_ = -1;
  bool set_ = false;  // as this exchange last wrote or read it
};

}  // namespace ezusb
