// On Windows the controllers are the chip maker's driver's device links \\.\2qm5s-0,
// \\.\2qm5s-1, ..., numbered without gaps from 0 as the driver makes them: ListControllers
// opens each in turn, as the library and the passes open them, until one is not there. A
// controller found this way has no bus or port of its own: its bus number is 0 and its
// device address holds the link's number, and NodePath() gives the link.
#include <windows.h>

#include "platform/usb/usb_device.h"

namespace usb {
namespace {

// The highest instance the library addresses.
constexpr std::size_t kMaxInstance = 64;

std::string LinkPath(std::size_t instance) {
  return std::string("\\\\.\\2qm5s-") + static_cast<char>('0' + instance);
}

// Whether the link exists: any answer but "not there" (another program's open, a refused
// access) means a controller is behind it.
bool LinkExists(std::size_t instance) {
  HANDLE link = CreateFileA(LinkPath(instance).c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                            nullptr);
  if (link != INVALID_HANDLE_VALUE) {
    CloseHandle(link);
    return true;
  }
  const DWORD error = GetLastError();
  return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

}  // namespace

std::string ControllerInfo::NodePath() const { return LinkPath(deviceAddress); }

std::vector<ControllerInfo> ListControllers() {
  std::vector<ControllerInfo> found;
  for (std::size_t instance = 0; instance <= kMaxInstance && LinkExists(instance); ++instance) {
    ControllerInfo info;
    info.deviceAddress = static_cast<std::uint8_t>(instance);
    found.push_back(info);
  }
  return found;
}

std::optional<ControllerInfo> FindController(std::size_t index) {
  const auto found = ListControllers();
  if (index >= found.size()) return std::nullopt;
  return found[index];
}

}  // namespace usb
