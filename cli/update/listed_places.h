// update --all and verify --all list the controllers once and run a qm520 per controller with
// -d N. A controller that leaves before the children after it have opened theirs moves those
// down one instance: -d N would then reach the controller listed after it, or none at all. So
// the parent hands its children the list, by place, and each child addresses the controller
// listed at its N wherever that controller is now.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/usb/usb_device.h"

namespace qm520cli {

// Set by --all for its children: the listed controllers' places, in instance order, '|' apart.
inline constexpr char kListedPlacesVariable[] = "QM520_LISTED_PLACES";

// The value for the first `count` controllers of `attached`; empty when one of them is on no
// bus (its place would be its instance).
std::string ListedPlaces(const std::vector<usb::ControllerInfo>& attached, std::size_t count);

// The place the parent listed at `instance`; nothing when no list was handed down (a qm520 the
// user runs) or it holds no such instance.
std::optional<std::string> ListedPlace(int instance);

// The instance of the controller at `place` among those attached now (the bus looked at
// afresh); nothing when it is gone.
std::optional<int> InstanceAt(const std::string& place);

}  // namespace qm520cli
