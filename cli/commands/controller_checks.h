// Why the chosen controller cannot be used, said so that the user knows what to do: nothing
// attached, nothing at that instance, or a controller whose device node this user may not open.
#pragma once

#include <string>
#include <vector>

#include "cli/commands/command_context.h"
#include "platform/usb/usb_device.h"

namespace qm520cli {

// What grants access, after a "no access" line.
extern const char kAccessFix[];

// Before anything is sent: kExitNoAccess, its two lines written, when the controller at
// ctx.instance is attached and its node is closed to this user; 0 otherwise (the library then
// finds out the rest).
int CheckAccess(const CommandContext& ctx);

// The library found no controller at ctx.instance: says why, from what is attached, and gives
// kExitNoController.
int ReportNoController(const CommandContext& ctx);

// The words of ReportNoController for the controllers attached now.
std::string NoControllerText(int instance, const std::vector<usb::ControllerInfo>& attached);

}  // namespace qm520cli
