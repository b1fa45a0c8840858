/*
 * Waits for the USB bus to reach a wanted state, and builds the wait command on that. WaitForBus
 * tests the list of attached controllers and then sleeps in short slices until the test holds, a
 * stop signal is seen or the deadline passes. RunWait calls it with a test for any controller and
 * reports the first one as text or JSON.
 */
#include "cli/wait_command.h"

#include <cstdio>

#include "cli/child_runs.h"
#include "cli/controller_outcome.h"
#include "cli/exit_codes.h"

namespace qm520cli {

namespace {

using namespace std::chrono_literals;

// How long one wait for an event lasts at most, so that a stop signal is seen soon.
constexpr auto kWaitSlice = 200ms;

// Pads both ids to four lower-case hex digits: 0x12AB and 0x34 give "12ab:0034".
std::string UsbIdText(const usb::UsbId& id) {
  char text[16];
  std::snprintf(text, sizeof text, "%04x:%04x", id.vendorId, id.productId);
  return text;
}

}  // namespace

void NoteWithoutHotplug(const CommandContext& ctx, const usb::BusWatch& watch) {
  if (!watch.Hotplug()) ctx.Error("this system reports no hotplug events to libusb: looking at the bus every 0.2 s instead");
}

// The test comes before the signal and the deadline, so a state already reached counts even when
// the time is up. False stands for both a signal and a timeout.
bool WaitForBus(usb::BusWatch& watch, const AttachedTest& done,
                std::optional<std::chrono::steady_clock::time_point> deadline) {
  for (;;) {
    if (done(watch.Attached())) return true;
    if (StopSignals::Received() != 0) return false;
    auto slice = std::chrono::duration_cast<std::chrono::milliseconds>(kWaitSlice);
    if (deadline) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
      // The cast to milliseconds cuts fractions off, so less than 1 ms left already counts as
      // expired.
      if (left <= 0ms) return false;
      // With 450 ms left and no bus event, the waits last about 200, 200 and 50 ms.
      slice = std::min(slice, left);
    }
    watch.WaitForChange(slice);
  }
}

int RunWait(const CommandContext& ctx, double timeoutSeconds) {
  usb::BusWatch watch;
  NoteWithoutHotplug(ctx, watch);
  std::optional<std::chrono::steady_clock::time_point> deadline;
  // Zero or a negative timeout leaves the deadline empty, and the wait has no time limit.
  if (timeoutSeconds > 0) {
    deadline = std::chrono::steady_clock::now() +
               std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(timeoutSeconds));
  }
  const auto any = [](const std::vector<usb::ControllerInfo>& attached) { return !attached.empty(); };
  if (!WaitForBus(watch, any, deadline)) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%g", timeoutSeconds);
    ctx.Error(std::string("no controller was attached within ") + seconds + " s");
    return kExitNoController;
  }
  const auto info = watch.Attached().front();
  if (ctx.json) {
    ctx.Print({{"command", "wait"},
               {"instance", 0},
               {"bus", info.busNumber},
               {"port_path", PortPathText(info)},
               {"device_address", info.deviceAddress},
               {"node", info.NodePath()},
               {"id", UsbIdText(info.id)}});
  } else {
    ctx.out << "0  " << PlaceText(info) << "  " << UsbIdText(info.id) << "  " << info.NodePath() << '\n' << std::flush;
  }
  return kExitOk;
}

}  // namespace qm520cli
