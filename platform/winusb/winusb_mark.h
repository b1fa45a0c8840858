// The WinUSB transport's mark of whether a controller's last exchange finished
// (platform/ezusb/exchange_mark.h): the first byte of a small file in the user's temporary
// folder, named after the controller's device path, e.g. qm520-usb-1f2e3d4c5b6a7988.mark.
// The user's programs share it. Each process maps the file into its memory once, so that an
// exchange reads and writes the byte without a system call; the file keeps what a killed
// program last wrote. A mark that cannot be mapped counts as set, so every exchange then drops
// what waits first and the order of replies never depends on the file.
#pragma once

#include <string>

#include "platform/ezusb/exchange_mark.h"

namespace winusb {

// The mark file's name for a device path (the same path, whatever its letters' case, gives the
// same name).
std::wstring MarkNameOf(const std::wstring& devicePath);

class WinUsbMark final : public ezusb::ExchangeMark {
 public:
  explicit WinUsbMark(const std::wstring& devicePath);

  bool MustDrain() override;
  void Set() override;
  void Clear() override;

 private:
  volatile char* mark_;  // the process's view of the mark file for the path, or null
  bool set_ = false;     // as this exchange last wrote or read it
};

}  // namespace winusb
