// Inside platform/usb only: the process's libusb context and error translation.
#pragma once

#include <libusb.h>

#include "platform/usb/usb_status.h"

namespace usb {

// The cached context, created on first use (never earlier: an emulated bus must exist before
// libusb first looks at the system). Null when libusb cannot start.
libusb_context* SharedContext();

Status StatusOfLibusbError(int error);

}  // namespace usb
