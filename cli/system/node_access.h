// Whether this user may open a controller's device node (/dev/bus/usb/BBB/DDD) for reading and
// writing, as every exchange with it does. A node closed to the user makes the library's open
// fail just as an absent controller does, so qm520 asks before it sends anything.
#pragma once

#include <functional>
#include <string>

namespace qm520cli {

using NodeAccess = std::function<bool(const std::string& nodePath)>;

// access(2) with read and write: the user's own permissions, the ACL that udev's rule gives the
// logged-in user included. Only a refusal (EACCES, EPERM) reads as closed; a node that is not
// there is left to the library to find out.
bool SystemNodeAccess(const std::string& nodePath);

}  // namespace qm520cli
