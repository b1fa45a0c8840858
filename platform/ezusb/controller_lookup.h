// Which attached controller a link name names.
#pragma once

#include <optional>

#include "platform/usb/usb_device.h"

namespace ezusb {

// The controller that link `name` ("2qm5s-N") names now, or nothing.
std::optional<usb::ControllerInfo> FindControllerOfLink(const char* name);

}  // namespace ezusb
