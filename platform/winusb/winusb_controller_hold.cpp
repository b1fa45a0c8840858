// The Windows transport's hold on a controller: the index-th controller bound to WinUSB, opened
// for the exchange and closed with it (WinUSB lets one program have a device at a time, and
// programs take turns through the exchange lock's named mutex). The list of controllers is
// kept for the process and looked at afresh when it knows too few, or when a path it knows no
// longer opens.
#include <mutex>
#include <string>
#include <vector>

#include "platform/ezusb/controller_hold.h"
#include "platform/usb_common/usb_settings.h"
#include "platform/winusb/winusb_controllers.h"
#include "platform/winusb/winusb_device.h"
#include "platform/winusb/winusb_mark.h"

namespace ezusb {
namespace {

std::mutex g_listMutex;
std::vector<std::wstring> g_paths;
bool g_listed = false;

// The index-th controller's path, from the kept list or, when refresh or when it knows fewer,
// from a fresh one.
bool PathOf(std::size_t index, bool refresh, std::wstring& path) {
  std::lock_guard lock(g_listMutex);
  if (!g_listed || refresh || index >= g_paths.size()) {
    g_paths = winusb::ListControllerPaths(usb::ControllerIds());
    g_listed = true;
  }
  if (index >= g_paths.size()) return false;
  path = g_paths[index];
  return true;
}

}  // namespace

HeldController HoldController(std::size_t index, usb::Deadline /*deadline*/) {
  HeldController result;
  for (const bool refresh : {false, true}) {
    std::wstring path;
    if (!PathOf(index, refresh, path)) {
      result.error = ERROR_FILE_NOT_FOUND;
      return result;
    }
    auto device = winusb::WinUsbDevice::Open(path, result.error);
    if (device) {
      result.device = std::move(device);
      result.mark = std::make_unique<winusb::WinUsbMark>(path);
      return result;
    }
  }
  return result;
}

}  // namespace ezusb
