// Inside platform/usb only: libusb's errors as this layer's outcomes.
#pragma once

#include <libusb.h>

#include "platform/usb/usb_status.h"

namespace usb {

Status StatusOfLibusbError(int error);

}  // namespace usb
