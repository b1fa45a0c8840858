#include "cli/commands/controller_list.h"

#include <cstdio>
#include <string>

#include "cli/commands/controller_checks.h"
#include "cli/commands/exit_codes.h"
#include "cli/console/error_code_advice.h"
#include "platform/usb/usb_device.h"
#include "qmusb/qmusb.h"

namespace qm520cli {

namespace {

using nlohmann::json;

// The highest instance qmDevice addresses.
constexpr std::size_t kMaxInstance = 64;

std::string PortPath(const usb::ControllerInfo& info) {
  std::string path;
  for (const auto port : info.portPath) path += (path.empty() ? "" : ".") + std::to_string(port);
  return path.empty() ? "-" : path;
}

std::string UsbIdText(const usb::UsbId& id) {
  char text[16];
  std::snprintf(text, sizeof text, "%04x:%04x", id.vendorId, id.productId);
  return text;
}

// The version through the library, or the reason it could not be read.
json ReadVersion(const CommandContext& ctx, std::size_t instance, std::string& failure) {
  if (instance > kMaxInstance) {
    failure = "instances above 64 cannot be addressed";
    return nullptr;
  }
  ctx.boxes.Clear();
  const int16_t selected = ChooseLibraryInstance(static_cast<int>(instance));
  if (selected != QMUSB_OK) {
    // A busy controller makes the library say so; a missing one makes it say nothing.
    const auto& shown = ctx.boxes.Shown();
    failure = selected == QMUSB_NO_SUCH_CONTROLLER ? "it could not be opened"
              : shown.empty()                      ? "it could not be addressed"
                                                   : OneLine(shown.back().text);
    return nullptr;
  }
  int16_t info[8] = {};
  if (qmQuery(info) != QMUSB_OK) {
    // The library has said why in its box; that is the reason.
    const auto& shown = ctx.boxes.Shown();
    failure = shown.empty() ? "the query failed" : UnreadVersionReason(OneLine(shown.back().text), static_cast<int>(instance));
    return nullptr;
  }
  return std::to_string(static_cast<unsigned>(info[6]) & 0xFFu) + "." +
         std::to_string(static_cast<unsigned>(info[7]) & 0xFFu);
}

}  // namespace

int RunList(const CommandContext& ctx) {
  const auto controllers = usb::ListControllers();
  json list = json::array();
  std::size_t closed = 0;
  for (std::size_t instance = 0; instance < controllers.size(); ++instance) {
    const auto& info = controllers[instance];
    std::string failure;
    // A node closed to this user is not handed to the library, whose open would only fail.
    const bool access = ctx.nodeAccess(info.NodePath());
    if (!access) {
      failure = "no access";
      ++closed;
    }
    const json version = access ? ReadVersion(ctx, instance, failure) : json(nullptr);
    // USB buses are numbered from 1: bus 0 is a controller known by its driver's link alone
    // (Windows), without a bus, port, address or ids.
    const bool onBus = info.busNumber != 0;
    json entry{{"instance", instance},
               {"bus", onBus ? json(info.busNumber) : json(nullptr)},
               {"port_path", onBus ? json(PortPath(info)) : json(nullptr)},
               {"device_address", onBus ? json(info.deviceAddress) : json(nullptr)},
               {"node", info.NodePath()},
               {"id", onBus ? json(UsbIdText(info.id)) : json(nullptr)},
               {"firmware_version", version}};
    if (version.is_null()) entry["error"] = failure;
    list.push_back(entry);
    if (!ctx.json) {
      char line[160];
      if (onBus) {
        std::snprintf(line, sizeof line, "%zu  bus %03u port %s  %s  ", instance, info.busNumber,
                      PortPath(info).c_str(), UsbIdText(info.id).c_str());
      } else {
        std::snprintf(line, sizeof line, "%zu  %s  ", instance, info.NodePath().c_str());
      }
      ctx.out << line
              << (!access            ? "no access (this user may not open " + info.NodePath() + ")"
                  : version.is_null() ? "firmware unknown: " + failure
                                      : "firmware " + version.get<std::string>())
              << "\n";
    }
  }
  if (ctx.json) ctx.Print(list);
  else if (controllers.empty()) ctx.Error(NoControllerText(0, controllers));
  ctx.out << std::flush;
  if (closed != 0) {
    ctx.Error("no access to " + std::to_string(closed) + (closed == 1 ? " controller: " : " controllers: ") +
              kAccessFix);
  }
  return kExitOk;
}

}  // namespace qm520cli
