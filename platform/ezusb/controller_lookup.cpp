/*
 * Resolves a link name to an index, then looks up the controller at that index.
 */
#include "platform/ezusb/controller_lookup.h"

#include "platform/ezusb/link_name.h"

namespace ezusb {

std::optional<usb::ControllerInfo> FindControllerOfLink(const char* name) {
  const auto index = ControllerIndexOfLink(name);
  if (!index) return std::nullopt;
  return usb::FindController(*index);
}

}  // namespace ezusb
