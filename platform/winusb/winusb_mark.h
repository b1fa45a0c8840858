// The WinUSB transport's mark of whether a controller's last exchange finished
// (platform/ezusb/exchange_mark.h): the first byte of a small file in the user's temporary
// folder, named after the controller's device path, e.g. qm520-usb-1f2e3d4c5b6a7988.mark.
// The user's programs share it; a mark that cannot be read or written counts as set, so every
// exchange then drops what waits first and the order of replies never depends on the file.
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
  void Write(char value);
  void* file_;  // the process's open mark file for the path, or INVALID_HANDLE_VALUE
  bool set_ = false;  // as this exchange last wrote or read it
};

}  // namespace winusb
