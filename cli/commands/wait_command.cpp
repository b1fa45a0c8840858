#include "cli/commands/wait_command.h"

#include <cstdio>

#include "cli/commands/controller_outcome.h"
#include "cli/commands/exit_codes.h"
#include "cli/system/child_runs.h"
#include "cli/system/system_calls.h"

namespace qm520cli {

namespace {

using namespace std::chrono_literals;

// How long one wait for an event lasts at most, so that a stop signal is seen soon.
constexpr auto kWaitSlice = 200ms;

std::string UsbIdText(const usb::UsbId& id) {
  char text[16];
  std::snprintf(text, sizeof text, "%04x:%04x", id.vendorId, id.productId);
  return text;
}

std::string IdTableText() {
  std::string text;
  for (const auto& id : usb::ControllerIds()) text += (text.empty() ? "" : ", ") + UsbIdText(id);
  return text;
}

std::string SecondsText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", seconds);
  return text;
}

// On a terminal a wait that does not end at once says what it waits for and how it ends, so
// that it never waits in silence.
void SayWhatIsAwaited(const CommandContext& ctx, double timeoutSeconds) {
  if (!ctx.console.Terminal()) return;
  const std::size_t ids = usb::ControllerIds().size();
  ctx.Note("waiting for a controller (USB id" + std::string(ids == 1 ? " " : "s ") + IdTableText() +
           ") to be attached, " +
           (timeoutSeconds > 0 ? "for at most " + SecondsText(timeoutSeconds) + " s"
                               : std::string("with no time limit (--within S sets one)")) +
           "; Ctrl-C ends the wait");
}

}  // namespace

void NoteWithoutHotplug(const CommandContext& ctx, const usb::BusWatch& watch) {
  const char* note = NoHotplugNote();
  if (!watch.Hotplug() && note != nullptr) ctx.Error(note);
}

bool WaitForBus(usb::BusWatch& watch, const AttachedTest& done,
                std::optional<std::chrono::steady_clock::time_point> deadline) {
  for (;;) {
    if (done(watch.Attached())) return true;
    if (StopSignals::Received() != 0) return false;
    auto slice = std::chrono::duration_cast<std::chrono::milliseconds>(kWaitSlice);
    if (deadline) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
      if (left <= 0ms) return false;
      slice = std::min(slice, left);
    }
    watch.WaitForChange(slice);
  }
}

int RunWait(const CommandContext& ctx, double timeoutSeconds) {
  usb::BusWatch watch;
  NoteWithoutHotplug(ctx, watch);
  std::optional<std::chrono::steady_clock::time_point> deadline;
  if (timeoutSeconds > 0) {
    deadline = std::chrono::steady_clock::now() +
               std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(timeoutSeconds));
  }
  // The controller named is the one the last look found: one listed again could be gone.
  std::vector<usb::ControllerInfo> found;
  bool said = false;
  const auto any = [&](const std::vector<usb::ControllerInfo>& attached) {
    found = attached;
    // The first look found none: from here on it waits.
    if (attached.empty() && !said) {
      said = true;
      SayWhatIsAwaited(ctx, timeoutSeconds);
    }
    return !attached.empty();
  };
  if (!WaitForBus(watch, any, deadline)) {
    ctx.Error("no controller was attached within " + SecondsText(timeoutSeconds) + " s");
    return kExitNoController;
  }
  const usb::ControllerInfo info = found.front();
  // A controller not on a bus (Windows) is shown as qm520 list shows it: by its node alone.
  const bool onBus = OnBus(info);
  if (ctx.json) {
    const auto onBusOnly = [onBus](nlohmann::json value) { return onBus ? value : nlohmann::json(nullptr); };
    ctx.Print({{"command", "wait"},
               {"instance", 0},
               {"bus", onBusOnly(info.busNumber)},
               {"port_path", onBusOnly(PortPathText(info))},
               {"device_address", onBusOnly(info.deviceAddress)},
               {"node", info.NodePath()},
               {"id", onBusOnly(UsbIdText(info.id))}});
  } else if (onBus) {
    ctx.out << "0  " << PlaceText(info) << "  " << UsbIdText(info.id) << "  " << info.NodePath() << '\n' << std::flush;
  } else {
    ctx.out << "0  " << info.NodePath() << '\n' << std::flush;
  }
  return kExitOk;
}

}  // namespace qm520cli
