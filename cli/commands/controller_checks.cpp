/*
 * Turns a controller that cannot be used into an exit code and a reason for the user. CheckAccess
 * runs before a command is sent and stops it only for a closed device node; the other cases go on
 * to the library. When the library then finds no controller, ReportNoController lists the attached
 * ones again and NoControllerText picks its wording from that fresh list.
 */
#include "cli/commands/controller_checks.h"

#include <cstdio>

#include "cli/commands/controller_outcome.h"
#include "cli/commands/exit_codes.h"
#include "cli/system/system_calls.h"
#include "platform/usb_common/usb_settings.h"

namespace qm520cli {

namespace {

// The highest instance qmDevice addresses.
constexpr int kMaxInstance = 64;

}  // namespace

const char kAccessFix[] =
    "the udev rule 60-qm520-usb.rules grants the logged-in user access: install it (the Debian package "
    "does; else copy packaging/60-qm520-usb.rules or <prefix>/lib/udev/rules.d/60-qm520-usb.rules into "
    "/etc/udev/rules.d/), run 'sudo udevadm control --reload' and plug the controller in again";

int CheckAccess(const CommandContext& ctx) {
  // Out-of-range instances pass here so that SelectController can answer them with kExitUsage. The
  // test must precede the cast, which would turn -1 into a huge index.
  if (ctx.instance < 0 || ctx.instance > kMaxInstance) return kExitOk;
  const auto info = usb::FindController(static_cast<std::size_t>(ctx.instance));
  if (info && ctx.console.Verbose()) {
    char id[16];
    std::snprintf(id, sizeof id, "%04x:%04x", info->id.vendorId, info->id.productId);
    ctx.Detail("instance " + std::to_string(ctx.instance) + ": " + (OnBus(*info) ? PlaceText(*info) + ", " : "") +
               id + ", device node " + info->NodePath() + "; each USB transfer may take " +
               std::to_string(usb::TransferTimeoutMs()) + " ms");
  }
  if (!info || ctx.nodeAccess(info->NodePath())) return kExitOk;
  ctx.Error("no access to the controller at instance " + std::to_string(ctx.instance) +
            ": this user may not open its device node " + info->NodePath() + "; nothing was sent");
  ctx.Error(kAccessFix);
  return kExitNoAccess;
}

int ReportNoController(const CommandContext& ctx) {
  ctx.Error(NoControllerText(ctx.instance, usb::ListControllers()));
  return kExitNoController;
}

std::string NoControllerText(int instance, const std::vector<usb::ControllerInfo>& attached) {
  if (attached.empty()) {
    return std::string("no controller attached: ") + NoControllerAdvice();
  }
  const std::string at = "instance " + std::to_string(instance);
  // With instance 5 and two attached, this says that 2 are attached, at instances 0 to 1. The
  // empty list was answered above, so count - 1 cannot wrap.
  if (static_cast<std::size_t>(instance) >= attached.size()) {
    const std::size_t count = attached.size();
    return "no controller at " + at + ": " + std::to_string(count) + (count == 1 ? " is" : " are") +
           " attached, at " + (count == 1 ? "instance 0" : "instances 0 to " + std::to_string(count - 1)) +
           " (qm520 list shows them)";
  }
  // The instance is listed now, although the library did not find it.
  return "the controller at " + at + " (" + attached[static_cast<std::size_t>(instance)].NodePath() +
         ") did not open: it went away or is starting up; plug it in again and retry (qm520 list shows the "
         "attached ones)";
}

}  // namespace qm520cli
