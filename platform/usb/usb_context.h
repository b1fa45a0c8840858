// Inside platform/usb only: libusb's errors as this layer's outcomes.
#pragma once

#include <libusb.h>

#include "platform/usb_common/usb_status.h"

namespace usb {

Status StatusOfLibusbError(int error);

}  // namespace usb
