// The WinUSB transport's mark of whether a controller's last exchange finished
// (platform/ezusb/exchange_mark.h): the first byte of a small file in the machine's
// ProgramData folder, named after the controller's device path, e.g.
// C:\ProgramData\qm520-usb-1f2e3d4c5b6a7988.mark. The programs of every user share it, as they
// share the controller's mutex: it is made readable and writable for everyone. Each process
// maps the file into its memory once, so that an exchange reads and writes the byte without a
// system call; the file keeps what a killed program last wrote, and a new file starts set (an
// exchange that did not finish while no file could be mapped left no mark). A mark that cannot be mapped
// (no ProgramData folder, a file this user may not write) counts as set, so every exchange then
// drops what waits first and the order of replies never depends on the file.
#pragma once

#include <string>

#include "platform/ezusb/exchange_mark.h"

namespace winusb {

// The folder of the mark files, with its trailing backslash; empty when it is not known.
std::wstring MarkFolder();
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
