/*
 * Builds the list of controller paths from two walks through SetupAPI. DevicesWith collects and
 * sorts the present devices of one interface; ListControllerPaths calls it for this system's own
 * interface, then for the general USB one, where IsWinUsbController picks by driver and id. The
 * device instance links the two walks. Failures are not reported: they leave out a device or a
 * whole group, so an empty list can also mean that a query failed.
 */
#include "platform/winusb/winusb_controllers.h"

#include <setupapi.h>

#include <algorithm>
#include <cwctype>
#include <set>

namespace winusb {
namespace {

struct Found {
  std::wstring path;
  DWORD instance = 0;  // the device instance, the same in every device set
};

// A REG_SZ or REG_MULTI_SZ property of a device, its strings one by one.
std::vector<std::wstring> StringsOf(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD property) {
  std::vector<std::wstring> strings;
  DWORD type = 0, size = 0;
  // Without a buffer this call only tells type and size and returns failure even when the property
  // exists, so the size is tested instead of the result.
  SetupDiGetDeviceRegistryPropertyW(set, &device, property, &type, nullptr, 0, &size);
  if (size == 0 || (type != REG_SZ && type != REG_MULTI_SZ)) return strings;
  // The loop below stops at an empty string, which a REG_SZ does not bring along. "WinUSB" with
  // its terminator is 14 bytes, so the buffer gets 7 + 2 characters and the spare zeros end the
  // list.
  std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 2, L'\0');
  if (!SetupDiGetDeviceRegistryPropertyW(set, &device, property, &type,
                                         reinterpret_cast<BYTE*>(buffer.data()),
                                         static_cast<DWORD>(buffer.size() * sizeof(wchar_t)), nullptr)) {
    return strings;
  }
  for (const wchar_t* text = buffer.data(); *text != L'\0'; text += wcslen(text) + 1) {
    strings.emplace_back(text);
  }
  return strings;
}

bool SameText(const std::wstring& a, const wchar_t* b) { return _wcsicmp(a.c_str(), b) == 0; }

// Whether a device found through the USB device interface is a controller bound to WinUSB.
bool IsWinUsbController(HDEVINFO set, SP_DEVINFO_DATA& device, const std::vector<usb::UsbId>& ids) {
  const auto services = StringsOf(set, device, SPDRP_SERVICE);
  // A device without a driver has no service, so the list is tested before front() is used.
  if (services.empty() || !SameText(services.front(), L"WinUSB")) return false;
  // A device has several hardware ids, with and without its revision for instance; one that
  // matches the table is enough.
  for (const std::wstring& hardwareId : StringsOf(set, device, SPDRP_HARDWAREID)) {
    usb::UsbId id;
    if (ParseHardwareId(hardwareId, id) && std::find(ids.begin(), ids.end(), id) != ids.end()) return true;
  }
  return false;
}

// The present devices with the device interface guid, in the order of their paths; filter, when given, picks.
template <typename Filter>
std::vector<Found> DevicesWith(const GUID& guid, Filter filter) {
  std::vector<Found> found;
  HDEVINFO set = SetupDiGetClassDevsW(&guid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  if (set == INVALID_HANDLE_VALUE) return found;
  for (DWORD i = 0;; ++i) {
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof data;
    if (!SetupDiEnumDeviceInterfaces(set, nullptr, &guid, i, &data)) break;
    DWORD size = 0;
    SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &size, nullptr);
    // A failed size query leaves 0 here; the buffer must at least hold the fixed part written to
    // below.
    if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) continue;
    std::vector<BYTE> buffer(size);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
    // SetupAPI expects the size of the fixed structure here, not that of the buffer; the buffer's
    // size goes into the call as an argument.
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    if (!SetupDiGetDeviceInterfaceDetailW(set, &data, detail, size, nullptr, &device)) continue;
    // The filter reads properties through the set, so it has to run before the set is destroyed.
    if (!filter(set, device)) continue;
    found.push_back({detail->DevicePath, device.DevInst});
  }
  SetupDiDestroyDeviceInfoList(set);
  // Controllers are addressed by their index in the list, so the order must not depend on how
  // SetupAPI enumerates them.
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.path < b.path; });
  return found;
}

// The four hexadecimal digits after key ("VID_") in text, case-insensitively.
bool HexAfter(const std::wstring& text, const wchar_t* key, std::uint16_t& value) {
  std::wstring upper(text);
  for (wchar_t& c : upper) c = static_cast<wchar_t>(std::towupper(c));
  const auto at = upper.find(key);
  // Four characters must follow the key, which keeps the loop below inside the text.
  if (at == std::wstring::npos || at + wcslen(key) + 4 > upper.size()) return false;
  unsigned result = 0;
  for (std::size_t i = at + wcslen(key); i < at + wcslen(key) + 4; ++i) {
    const wchar_t c = upper[i];
    if (c >= L'0' && c <= L'9') result = result * 16 + static_cast<unsigned>(c - L'0');
    else if (c >= L'A' && c <= L'F') result = result * 16 + static_cast<unsigned>(c - L'A' + 10);
    else return false;
  }
  value = static_cast<std::uint16_t>(result);
  return true;
}

}  // namespace

// Ids of other buses are refused even if they contain VID_ and PID_. When only the vendor is
// found, id.vendorId has already been changed, so id counts only when the result is true.
bool ParseHardwareId(const std::wstring& hardwareId, usb::UsbId& id) {
  if (hardwareId.size() < 4 || _wcsnicmp(hardwareId.c_str(), L"USB\\", 4) != 0) return false;
  return HexAfter(hardwareId, L"VID_", id.vendorId) && HexAfter(hardwareId, L"PID_", id.productId);
}

std::vector<std::wstring> ListControllerPaths(const std::vector<usb::UsbId>& ids) {
  // Our own interface is proof enough, so these devices are taken whatever their ids.
  const auto ours = DevicesWith(kControllerInterface, [](HDEVINFO, SP_DEVINFO_DATA&) { return true; });
  std::set<DWORD> seen;
  std::vector<std::wstring> paths;
  for (const Found& device : ours) {
    seen.insert(device.instance);
    paths.push_back(device.path);
  }
  const auto others = DevicesWith(kUsbDeviceInterface, [&](HDEVINFO set, SP_DEVINFO_DATA& device) {
    // The same device has a different path under each interface, so duplicates are recognised by
    // instance. This test comes first and spares known devices the property queries.
    return seen.count(device.DevInst) == 0 && IsWinUsbController(set, device, ids);
  });
  for (const Found& device : others) paths.push_back(device.path);
  return paths;
}

}  // namespace winusb
