// USB outcomes as the Windows error codes a program reads from GetLastError.
#pragma once

#include "platform/usb_common/usb_status.h"
#include "platform/win32/win32.h"

namespace ezusb {

DWORD WindowsErrorOf(usb::Status status);

}  // namespace ezusb
