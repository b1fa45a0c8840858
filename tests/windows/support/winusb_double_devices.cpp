// SetupAPI's device list and the device files as the WinUSB double makes them appear.
#include <windows.h>
#include <setupapi.h>

#include <cstring>
#include <cwchar>
#include <type_traits>

#include "platform/winusb/winusb_controllers.h"
#include "tests/windows/support/winusb_double_state.h"

namespace qm520win {
namespace {

// Answers a module's SetupAPI, CreateFileW and CloseHandle calls from the one state g_active
// points at, which must be set before any of them runs. A listing becomes a DeviceSet of
// controller indexes, whose address is the handle. Enumeration passes a position in that set
// through Reserved, the detail call turns it into a device path and a DevInst, and the property
// call maps the DevInst back to its controller. Opening that path gives a handle kept in files
// until it is closed. The state's mutex guards the sets, files and recorded calls.
WinUsbDouble::State* g_active = nullptr;

using CloseHandleCall = decltype(&::CloseHandle);

// Looked up from kernel32's exports, so the call does not pass through an import table entry that
// may have been pointed at DoubleCloseHandle.
CloseHandleCall RealCloseHandle() {
  return reinterpret_cast<CloseHandleCall>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "CloseHandle")));
}

// The lookup runs before the error is stored, so whatever GetProcAddress leaves as the last error
// is overwritten.
void RealSetLastError(DWORD error) {
  using Call = decltype(&::SetLastError);
  static const Call call = reinterpret_cast<Call>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "SetLastError")));
  call(error);
}

// A GUID is 16 bytes without padding, so comparing the raw bytes is exact.
bool SameGuid(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Whether controller shows the interface guid.
bool HasInterface(const WinUsbDouble::State::Controller& controller, const GUID& guid) {
  // An unplugged controller is left out of lists made from now on; sets made earlier keep its
  // index.
  if (!controller.model->Plugged()) return false;
  if (SameGuid(guid, winusb::kControllerInterface)) return controller.binding == Binding::OurInf;
  // Every binding shows the USB device interface, OurInf included. Any other GUID matches nothing.
  return SameGuid(guid, winusb::kUsbDeviceInterface);
}

// Reverses kFirstDevInst + index: 1002 gives controller 2. For 999 the unsigned subtraction wraps
// and the cast yields -1, which the range check turns away.
int ControllerOfDevInst(const WinUsbDouble::State& state, DWORD devInst) {
  const auto index = static_cast<int>(devInst - kFirstDevInst);
  return index >= 0 && index < static_cast<int>(state.controllers.size()) ? index : -1;
}

HDEVINFO WINAPI DoubleGetClassDevsW(const GUID* guid, PCWSTR, HWND, DWORD flags) {
  WinUsbDouble::State* state = g_active;
  std::unique_lock lock(state->mutex);
  const int listing = ++state->listings;
  // The observer is copied under the lock and called without it. The mutex is not recursive, so an
  // observer that calls back into a locking function of the double would otherwise deadlock.
  if (const auto observer = state->listingObserver) {
    lock.unlock();
    observer(listing);
    lock.lock();
  }
  auto* set = new WinUsbDouble::State::DeviceSet{guid ? *guid : GUID{}, {}};
  // Without a GUID or DIGCF_DEVICEINTERFACE the set stays empty but is still a valid handle that
  // has to be destroyed.
  if (guid != nullptr && (flags & DIGCF_DEVICEINTERFACE) != 0) {
    for (int i = 0; i < static_cast<int>(state->controllers.size()); ++i) {
      // The position in the set is the interface index, not the controller's number. With bindings
      // OtherTool and OurInf, listing kControllerInterface stores {1}, so interface 0 is
      // controller 1.
      if (HasInterface(state->controllers[i], *guid)) set->controllers.push_back(i);
    }
  }
  state->sets.insert(set);
  return set;
}

// The handle is only compared with the live sets, so a stale or foreign value gives null without
// being dereferenced. The caller holds the mutex.
WinUsbDouble::State::DeviceSet* SetOf(WinUsbDouble::State& state, HDEVINFO handle) {
  auto* set = static_cast<WinUsbDouble::State::DeviceSet*>(handle);
  return state.sets.count(set) != 0 ? set : nullptr;
}

BOOL WINAPI DoubleEnumDeviceInterfaces(HDEVINFO handle, PSP_DEVINFO_DATA, const GUID* guid, DWORD index,
                                       PSP_DEVICE_INTERFACE_DATA data) {
  WinUsbDouble::State* state = g_active;
  std::unique_lock lock(state->mutex);
  auto* set = SetOf(*state, handle);
  DWORD error = ERROR_SUCCESS;
  // Bad arguments are told apart from the end of the list, since a caller counts index up until it
  // sees ERROR_NO_MORE_ITEMS.
  if (set == nullptr || data == nullptr || data->cbSize != sizeof *data) error = ERROR_INVALID_PARAMETER;
  else if (guid == nullptr || !SameGuid(*guid, set->guid) || index >= set->controllers.size()) error = ERROR_NO_MORE_ITEMS;
  if (error == ERROR_SUCCESS) {
    data->InterfaceClassGuid = set->guid;
    data->Flags = SPINT_ACTIVE;
    // Reserved carries the interface index to DoubleGetDeviceInterfaceDetailW, which has no index
    // argument of its own.
    data->Reserved = index;
  }
  // Unlocking first makes setting the last error the final step, so nothing after it can change
  // what the caller reads.
  lock.unlock();
  RealSetLastError(error);
  return error == ERROR_SUCCESS;
}

BOOL WINAPI DoubleGetDeviceInterfaceDetailW(HDEVINFO handle, PSP_DEVICE_INTERFACE_DATA data,
                                            PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail, DWORD size,
                                            PDWORD required, PSP_DEVINFO_DATA device) {
  WinUsbDouble::State* state = g_active;
  std::unique_lock lock(state->mutex);
  auto* set = SetOf(*state, handle);
  DWORD error = ERROR_SUCCESS;
  if (set == nullptr || data == nullptr || data->Reserved >= set->controllers.size()) {
    error = ERROR_INVALID_PARAMETER;
  } else {
    const int controller = set->controllers[data->Reserved];
    const std::wstring path = DevicePathOf(*state, controller, set->guid);
    // Counted in bytes with the terminator: a path of 73 characters needs 4 + 74 * 2 = 152.
    const DWORD needed = static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) +
                                            (path.size() + 1) * sizeof(wchar_t));
    // Written before the size check, so a first call with a null detail learns the size even
    // though it fails.
    if (required != nullptr) *required = needed;
    // Size comes before cbSize because detail may be null here. cbSize must be that of the fixed
    // structure, not of the whole buffer.
    if (detail == nullptr || size < needed) {
      error = ERROR_INSUFFICIENT_BUFFER;
    } else if (detail->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W) ||
               (device != nullptr && device->cbSize != sizeof *device)) {
      error = ERROR_INVALID_USER_BUFFER;
    } else {
      std::memcpy(detail->DevicePath, path.c_str(), (path.size() + 1) * sizeof(wchar_t));
      if (device != nullptr) {
        device->ClassGuid = GUID{};
        device->DevInst = kFirstDevInst + static_cast<DWORD>(controller);
        device->Reserved = 0;
      }
    }
  }
  lock.unlock();
  RealSetLastError(error);
  return error == ERROR_SUCCESS;
}

// A REG_SZ or REG_MULTI_SZ value with its terminators, as bytes.
std::wstring PropertyOf(const WinUsbDouble::State::Controller& controller, DWORD property, DWORD& type) {
  const bool controllerIds = controller.binding != Binding::OtherDevice;
  const std::wstring ids = controllerIds ? L"VID_04B4&PID_8613" : L"VID_1234&PID_5678";
  if (property == SPDRP_HARDWAREID) {
    type = REG_MULTI_SZ;
    // The inner terminators are added as counted strings, because a literal converted to wstring
    // would end at its first null. The last two nulls end the second id and the list.
    return L"USB\\" + ids + L"&REV_A001" + std::wstring(1, L'\0') + L"USB\\" + ids + std::wstring(2, L'\0');
  }
  if (property == SPDRP_SERVICE) {
    type = REG_SZ;
    return (controller.binding == Binding::OtherDriver ? std::wstring(L"CYUSB3") : std::wstring(L"WinUSB")) +
           std::wstring(1, L'\0');
  }
  // An empty value marks a property the double does not have; the caller reports it as
  // ERROR_INVALID_DATA.
  return {};
}

BOOL WINAPI DoubleGetDeviceRegistryPropertyW(HDEVINFO handle, PSP_DEVINFO_DATA device, DWORD property,
                                             PDWORD type, PBYTE buffer, DWORD size, PDWORD required) {
  WinUsbDouble::State* state = g_active;
  std::unique_lock lock(state->mutex);
  DWORD error = ERROR_SUCCESS;
  const int controller = device != nullptr ? ControllerOfDevInst(*state, device->DevInst) : -1;
  if (SetOf(*state, handle) == nullptr || controller < 0) {
    error = ERROR_INVALID_PARAMETER;
  } else {
    DWORD valueType = 0;
    const std::wstring value = PropertyOf(state->controllers[controller], property, valueType);
    // The size includes the embedded terminators: "WinUSB" and its null are 7 characters, 14
    // bytes.
    const DWORD bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    if (value.empty()) {
      error = ERROR_INVALID_DATA;
    } else {
      // Type and size are given even when the buffer is missing or too small, so a caller can ask
      // for the size first.
      if (type != nullptr) *type = valueType;
      if (required != nullptr) *required = bytes;
      if (buffer == nullptr || size < bytes) error = ERROR_INSUFFICIENT_BUFFER;
      else std::memcpy(buffer, value.data(), bytes);
    }
  }
  lock.unlock();
  RealSetLastError(error);
  return error == ERROR_SUCCESS;
}

BOOL WINAPI DoubleDestroyDeviceInfoList(HDEVINFO handle) {
  WinUsbDouble::State* state = g_active;
  std::unique_lock lock(state->mutex);
  auto* set = SetOf(*state, handle);
  if (set == nullptr) {
    lock.unlock();
    RealSetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Once the set is out of the registry, SetOf refuses its handle, so a second destroy fails with
  // ERROR_INVALID_HANDLE instead of deleting twice.
  state->sets.erase(set);
  delete set;
  return TRUE;
}

// The controller a device path names, or -1.
int ControllerOfPath(const WinUsbDouble::State& state, const wchar_t* path) {
  // Binding and plugged state are not considered, so the path of an unplugged controller still
  // belongs to the double and fails there rather than going on to Windows. Case is ignored, as in
  // Windows device paths.
  for (int i = 0; i < static_cast<int>(state.controllers.size()); ++i) {
    for (const GUID& guid : {winusb::kControllerInterface, winusb::kUsbDeviceInterface}) {
      if (_wcsicmp(DevicePathOf(state, i, guid).c_str(), path) == 0) return i;
    }
  }
  return -1;
}

HANDLE WINAPI DoubleCreateFileW(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                DWORD disposition, DWORD flags, HANDLE templateFile) {
  WinUsbDouble::State* state = g_active;
  const int controller = path != nullptr ? ControllerOfPath(*state, path) : -1;
  if (controller < 0) {
    using Call = decltype(&::CreateFileW);
    static const Call real = reinterpret_cast<Call>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "CreateFileW")));
    return real(path, access, share, security, disposition, flags, templateFile);
  }
  std::unique_lock lock(state->mutex);
  WinUsbCall call;
  call.kind = WinUsbCall::Kind::Open;
  call.controller = controller;
  call.path = path;
  HANDLE handle = INVALID_HANDLE_VALUE;
  if (!state->controllers[controller].model->Plugged()) {
    call.error = ERROR_FILE_NOT_FOUND;
  } else if ((flags & FILE_FLAG_OVERLAPPED) == 0 || disposition != OPEN_EXISTING ||
             (access & (GENERIC_READ | GENERIC_WRITE)) != (GENERIC_READ | GENERIC_WRITE)) {
    call.error = ERROR_INVALID_PARAMETER;  // WinUSB takes a handle opened for overlapped I/O
  } else {
    // Being a kernel object, the event cannot share its value with another handle open in the
    // process, and DoubleCloseHandle must really close it.
    handle = CreateEventA(nullptr, TRUE, FALSE, nullptr);  // a real, unique handle value
    state->files[handle] = controller;
    call.succeeded = true;
  }
  // Failed opens are recorded too, with their error.
  state->calls.push_back(call);
  lock.unlock();
  RealSetLastError(call.error);
  return handle;
}

BOOL WINAPI DoubleCloseHandle(HANDLE object) {
  WinUsbDouble::State* state = g_active;
  std::unique_lock lock(state->mutex);
  const auto file = state->files.find(object);
  if (file == state->files.end()) {
    // Read under the lock but called after it is released, so the mutex is not held while outside
    // code runs.
    const auto earlier = reinterpret_cast<CloseHandleCall>(state->earlierCloseHandle);
    lock.unlock();
    return (earlier != nullptr ? earlier : RealCloseHandle())(object);
  }
  WinUsbCall call;
  call.kind = WinUsbCall::Kind::Close;
  call.controller = file->second;
  call.succeeded = true;
  // Forgotten before the real close: Windows may reuse the value at once, and a leftover entry
  // would claim somebody else's handle.
  state->files.erase(file);
  state->calls.push_back(call);
  lock.unlock();
  return RealCloseHandle()(object);
}

// The tables below pass these functions as void*, which drops their types. These checks stop the
// build if a signature or calling convention differs from the real function's.
static_assert(std::is_same_v<decltype(&DoubleGetClassDevsW), decltype(&::SetupDiGetClassDevsW)>);
static_assert(std::is_same_v<decltype(&DoubleEnumDeviceInterfaces), decltype(&::SetupDiEnumDeviceInterfaces)>);
static_assert(std::is_same_v<decltype(&DoubleGetDeviceInterfaceDetailW), decltype(&::SetupDiGetDeviceInterfaceDetailW)>);
static_assert(std::is_same_v<decltype(&DoubleGetDeviceRegistryPropertyW), decltype(&::SetupDiGetDeviceRegistryPropertyW)>);
static_assert(std::is_same_v<decltype(&DoubleDestroyDeviceInfoList), decltype(&::SetupDiDestroyDeviceInfoList)>);
static_assert(std::is_same_v<decltype(&DoubleCreateFileW), decltype(&::CreateFileW)>);
static_assert(std::is_same_v<decltype(&DoubleCloseHandle), decltype(&::CloseHandle)>);

template <typename Function>
void* AsPointer(Function function) {
  return reinterpret_cast<void*>(function);
}

}  // namespace

WinUsbDouble::State* ActiveWinUsbDouble() { return g_active; }
// Stores the pointer only; the state stays owned by its double.
void SetActiveWinUsbDouble(WinUsbDouble::State* state) { g_active = state; }

std::vector<std::pair<const char*, void*>> WinUsbDoubleSetupApiFunctions() {
  return {{"SetupDiGetClassDevsW", AsPointer(&DoubleGetClassDevsW)},
          {"SetupDiEnumDeviceInterfaces", AsPointer(&DoubleEnumDeviceInterfaces)},
          {"SetupDiGetDeviceInterfaceDetailW", AsPointer(&DoubleGetDeviceInterfaceDetailW)},
          {"SetupDiGetDeviceRegistryPropertyW", AsPointer(&DoubleGetDeviceRegistryPropertyW)},
          {"SetupDiDestroyDeviceInfoList", AsPointer(&DoubleDestroyDeviceInfoList)}};
}

std::vector<std::pair<const char*, void*>> WinUsbDoubleKernelFunctions() {
  return {{"CreateFileW", AsPointer(&DoubleCreateFileW)}, {"CloseHandle", AsPointer(&DoubleCloseHandle)}};
}

std::wstring DevicePathOf(const WinUsbDouble::State& state, int controller, const GUID& guid) {
  const bool ours = SameGuid(guid, winusb::kControllerInterface);
  const bool controllerIds = state.controllers[controller].binding != Binding::OtherDevice;
  // Two decimal digits keep the paths distinct for indexes 0 to 99.
  const wchar_t serial[] = {static_cast<wchar_t>(L'0' + controller / 10 % 10),
                            static_cast<wchar_t>(L'0' + controller % 10), L'\0'};
  return std::wstring(L"\\\\?\\usb#vid_") + (controllerIds ? L"04b4&pid_8613" : L"1234&pid_5678") +
         L"#qm520-" + serial + L"#{" +
         (ours ? L"edeb157f-b128-463b-92ff-3e6622bad444" : L"a5dcbf10-6530-11d2-901f-00c04fb951ed") + L"}";
}

}  // namespace qm520win
