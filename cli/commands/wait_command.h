// qm520 wait: returns when a controller is attached (at once when one is already) and prints
// it. It waits on the system's hotplug events, not by enumerating the bus over and over.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "cli/commands/command_context.h"
#include "platform/usb/bus_watch.h"

namespace qm520cli {

using AttachedTest = std::function<bool(const std::vector<usb::ControllerInfo>& attached)>;

// Waits until done(the attached controllers) holds; false when the deadline passed first or a
// StopSignals signal came.
bool WaitForBus(usb::BusWatch& watch, const AttachedTest& done,
                std::optional<std::chrono::steady_clock::time_point> deadline);

// Says so on stderr when the watch gets no hotplug events and looks at the bus at each wait
// (on Linux; Windows has no such events, and its watch always looks).
void NoteWithoutHotplug(const CommandContext& ctx, const usb::BusWatch& watch);

// timeoutSeconds 0: no limit. Exit 3 when none came in time.
int RunWait(const CommandContext& ctx, double timeoutSeconds);

}  // namespace qm520cli
