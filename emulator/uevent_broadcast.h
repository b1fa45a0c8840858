// The uevents of a controller that is plugged in or unplugged, sent from a process that is not
// under umockdev's preload (the runner): umockdev sends them only from under it. Programs under
// the preload receive them on their udev monitor (libusb's hotplug) as from udev.
#pragma once

#include <string>
#include <vector>

namespace qm520emu {

// Sends one uevent, ACTION=action and the given KEY=VALUE properties, to every monitor socket
// in the testbed's root. No error: a program without a monitor misses nothing it asked for.
void BroadcastUevent(const std::string& rootDir, const std::string& action, const std::vector<std::string>& properties);

}  // namespace qm520emu
