// On Windows the library reaches instance N through the chip maker's driver's device link
// \\.\2qm5s-N when it opens, and otherwise through the N-th controller bound to WinUSB
// (platform/winusb). ListControllers numbers the controllers the same way: instance N is
// there while its link is there or at least N + 1 controllers are bound to WinUSB. A
// controller found this way has no bus or port of its own: its bus number is 0, its device
// address holds its instance, and NodePath() gives the link, or the WinUSB device path when
// no link answers to that instance.
#include <windows.h>

#include <algorithm>
#include <mutex>

#include "platform/usb/bus_watch.h"
#include "platform/usb/usb_device.h"
#include "platform/winusb/winusb_controllers.h"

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

// The last listing's node of each instance.
std::mutex g_nodesMutex;
std::vector<std::string> g_nodes;

std::string Narrow(const std::wstring& path) {
  std::string text;
  for (const wchar_t c : path) text += c < 0x80 ? static_cast<char>(c) : '?';
  return text;
}

}  // namespace

std::string ControllerInfo::NodePath() const {
  std::lock_guard lock(g_nodesMutex);
  return deviceAddress < g_nodes.size() ? g_nodes[deviceAddress] : LinkPath(deviceAddress);
}

std::vector<ControllerInfo> ListControllers() {
  const std::vector<std::wstring> bound = winusb::ListControllerPaths(ControllerIds());
  std::vector<ControllerInfo> found;
  std::vector<std::string> nodes;
  for (std::size_t instance = 0; instance <= kMaxInstance; ++instance) {
    const bool link = LinkExists(instance);
    if (!link && instance >= bound.size()) break;
    ControllerInfo info;
    info.deviceAddress = static_cast<std::uint8_t>(instance);
    found.push_back(info);
    nodes.push_back(link ? LinkPath(instance) : Narrow(bound[instance]));
  }
  std::lock_guard lock(g_nodesMutex);
  g_nodes = nodes;
  return found;
}

// Every listing looks at the links and the bound devices afresh.
std::vector<ControllerInfo> ListControllersAfresh() { return ListControllers(); }

std::optional<ControllerInfo> FindController(std::size_t index) {
  const auto found = ListControllers();
  if (index >= found.size()) return std::nullopt;
  return found[index];
}

}  // namespace usb

// The bus watch on Windows: no arrival or departure events, so the controllers are listed
// afresh, four times a second, until the list changes.

namespace usb {

struct BusWatch::Impl {
  std::vector<std::string> nodes;  // of the last listing
};

namespace {

std::vector<std::string> NodesOf(const std::vector<ControllerInfo>& controllers) {
  std::vector<std::string> nodes;
  for (const ControllerInfo& info : controllers) nodes.push_back(info.NodePath());
  return nodes;
}

}  // namespace

BusWatch::BusWatch() : impl_(std::make_unique<Impl>()) { impl_->nodes = NodesOf(ListControllers()); }

BusWatch::~BusWatch() = default;

bool BusWatch::Hotplug() const { return false; }

std::vector<ControllerInfo> BusWatch::Attached() const { return ListControllers(); }

bool BusWatch::WaitForChange(std::chrono::milliseconds longest) {
  const auto end = std::chrono::steady_clock::now() + longest;
  for (;;) {
    const std::vector<std::string> now = NodesOf(ListControllers());
    if (now != impl_->nodes) {
      impl_->nodes = now;
      return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    Sleep(static_cast<DWORD>(std::min<long long>(left.count(), 250)));
  }
}

// The same controller: the same instance (there is no bus or port to tell them by).
bool SamePlace(const ControllerInfo& a, const ControllerInfo& b) { return a.deviceAddress == b.deviceAddress; }

}  // namespace usb
