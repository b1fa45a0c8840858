// WinUSB's calls as the double carries them out on the controllers' models, and the double's
// setup and inspection.
#include "tests/windows/support/winusb_double.h"

#include <cstring>
#include <stdexcept>
#include <type_traits>

#include "platform/winusb/winusb_controllers.h"
#include "tests/windows/support/winusb_double_state.h"

namespace qm520win {
namespace {

using Bytes = std::vector<BYTE>;

// Finds kernel32's function by name on the first call and keeps the pointer, so it does not go
// through an import table.
void RealSetLastError(DWORD error) {
  using Call = decltype(&::SetLastError);
  static const Call call = reinterpret_cast<Call>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "SetLastError")));
  call(error);
}

// The controller behind an interface handle, or -1.
int ControllerOf(const WinUsbDouble::State& state, WINUSB_INTERFACE_HANDLE handle) {
  // The caller must hold the State's mutex, as the map may change at any time without it.
  const auto found = state.interfaces.find(handle);
  return found != state.interfaces.end() ? found->second : -1;
}

// Runs a transfer on the controller's model here, or through the test's carrier elsewhere.
CarriedOutcome Run(WinUsbDouble::State& state, int controller, const CarriedTransfer& transfer) {
  if (state.carrier) return state.carrier(controller, transfer);
  return RunOnModel(*state.controllers[controller].model, state.nextToken++, transfer);
}

// Hands a device-to-host outcome to the caller's buffer.
void Deliver(const CarriedOutcome& outcome, BYTE* buffer) {
  if (!outcome.dataReturned.empty()) std::memcpy(buffer, outcome.dataReturned.data(), outcome.dataReturned.size());
}

// Records call, sets its error as the last error, and returns whether it succeeded.
BOOL Done(WinUsbDouble::State& state, std::unique_lock<std::mutex>& lock, WinUsbCall call) {
  call.succeeded = call.error == ERROR_SUCCESS;
  state.calls.push_back(call);
  // Unlocked before the last error is set, so that the unlocking cannot replace the value the
  // caller will read. A function that ends in Done must not touch the State afterwards.
  lock.unlock();
  RealSetLastError(call.error);
  return call.succeeded ? TRUE : FALSE;
}

// Shows the transfer about to run to the test's observer, with the double's lock let go.
void Observe(WinUsbDouble::State& state, std::unique_lock<std::mutex>& lock, const WinUsbCall& call) {
  if (!state.transferObserver) return;
  // The copy is taken under the lock, because OnTransfer may replace the stored function while
  // this one runs. The observer may call back into the double, for example to read Calls(), which
  // would block on a held mutex. Since anything may change meanwhile, callers look up their handle
  // again afterwards.
  const auto observer = state.transferObserver;
  lock.unlock();
  observer(call);
  lock.lock();
}

// A file handle counts only if it is listed in State::files, which also gives the controller's
// index. Like the other WinUSB doubles here, this one uses the active State without a null check,
// so no patch may outlive the State.
BOOL WINAPI DoubleInitialize(HANDLE file, PWINUSB_INTERFACE_HANDLE handle) {
  WinUsbDouble::State* state = ActiveWinUsbDouble();
  std::unique_lock lock(state->mutex);
  WinUsbCall call;
  call.kind = WinUsbCall::Kind::Initialize;
  const auto found = state->files.find(file);
  if (found == state->files.end() || handle == nullptr) {
    call.error = ERROR_INVALID_HANDLE;
  } else {
    call.controller = found->second;
    *handle = new int(found->second);  // a unique pointer value stands for the interface
    // The double owns the allocated int: DoubleFree deletes it, and the destructor deletes those
    // never freed.
    state->interfaces[*handle] = found->second;
  }
  return Done(*state, lock, call);
}

BOOL WINAPI DoubleFree(WINUSB_INTERFACE_HANDLE handle) {
  WinUsbDouble::State* state = ActiveWinUsbDouble();
  std::unique_lock lock(state->mutex);
  WinUsbCall call;
  call.kind = WinUsbCall::Kind::Free;
  call.controller = ControllerOf(*state, handle);
  // A handle that was already freed is no longer in the map, so it is refused here instead of
  // being deleted a second time.
  if (call.controller < 0) {
    call.error = ERROR_INVALID_HANDLE;
  } else {
    state->interfaces.erase(handle);
    delete static_cast<int*>(handle);
  }
  return Done(*state, lock, call);
}

// Answers from fixed values and records no call. There is one alternate setting, number 0; asking
// for another ends with ERROR_NO_MORE_ITEMS, while an unknown handle gives ERROR_INVALID_HANDLE
// whatever the other arguments are.
BOOL WINAPI DoubleQueryInterfaceSettings(WINUSB_INTERFACE_HANDLE handle, UCHAR alternate,
                                         PUSB_INTERFACE_DESCRIPTOR descriptor) {
  WinUsbDouble::State* state = ActiveWinUsbDouble();
  std::unique_lock lock(state->mutex);
  const bool known = ControllerOf(*state, handle) >= 0;
  lock.unlock();
  if (!known || descriptor == nullptr || alternate != 0) {
    RealSetLastError(known ? ERROR_NO_MORE_ITEMS : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *descriptor = USB_INTERFACE_DESCRIPTOR{};
  descriptor->bLength = sizeof *descriptor;
  descriptor->bDescriptorType = 4;
  // The same table that DoubleQueryPipe indexes, so each index below this count is answered there.
  descriptor->bNumEndpoints = static_cast<UCHAR>(qm520emu::kEndpoints.size());
  descriptor->bInterfaceClass = 0xFF;
  return TRUE;
}

BOOL WINAPI DoubleQueryPipe(WINUSB_INTERFACE_HANDLE handle, UCHAR alternate, UCHAR index,
                            PWINUSB_PIPE_INFORMATION pipe) {
  WinUsbDouble::State* state = ActiveWinUsbDouble();
  std::unique_lock lock(state->mutex);
  const bool known = ControllerOf(*state, handle) >= 0;
  lock.unlock();
  // With N endpoints the indexes 0 to N - 1 are valid. Index N gives ERROR_NO_MORE_ITEMS, which
  // lets a caller count upwards until the pipes run out.
  if (!known || pipe == nullptr || alternate != 0 || index >= qm520emu::kEndpoints.size()) {
    RealSetLastError(known ? ERROR_NO_MORE_ITEMS : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  pipe->PipeType = UsbdPipeTypeBulk;
  // The endpoint address with its direction bit, which is the value Bulk later compares with the
  // pipe it is given.
  pipe->PipeId = qm520emu::kEndpoints[index];
  pipe->MaximumPacketSize = 512;
  pipe->Interval = 0;
  return TRUE;
}

// The transfer timeout, passed as one ULONG, is the only policy accepted. It is kept per
// controller and pipe for PipeTimeout to report; the transfers in this code never wait, so the
// value does not change how they run.
BOOL WINAPI DoubleSetPipePolicy(WINUSB_INTERFACE_HANDLE handle, UCHAR pipe, ULONG policy, ULONG length,
                                PVOID value) {
  WinUsbDouble::State* state = ActiveWinUsbDouble();
  std::unique_lock lock(state->mutex);
  const int controller = ControllerOf(*state, handle);
  if (controller < 0 || policy != PIPE_TRANSFER_TIMEOUT || length != sizeof(ULONG) || value == nullptr) {
    lock.unlock();
    RealSetLastError(controller < 0 ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  state->controllers[controller].timeouts[pipe] = *static_cast<ULONG*>(value);
  return TRUE;
}

BOOL WINAPI DoubleControlTransfer(WINUSB_INTERFACE_HANDLE handle, WINUSB_SETUP_PACKET setup, PUCHAR buffer,
                                  ULONG length, PULONG transferred, LPOVERLAPPED overlapped) {
  WinUsbDouble::State* state = ActiveWinUsbDouble();
  std::unique_lock lock(state->mutex);
  WinUsbCall call;
  call.kind = WinUsbCall::Kind::Control;
  call.controller = ControllerOf(*state, handle);
  call.setup = setup;
  call.length = length;
  Observe(*state, lock, call);
  call.controller = ControllerOf(*state, handle);  // freed meanwhile: refused below
  const bool in = (setup.RequestType & 0x80) != 0;
  ULONG moved = 0;
  if (call.controller < 0) {
    call.error = ERROR_INVALID_HANDLE;
  } else if (overlapped != nullptr || length < setup.Length || (buffer == nullptr && setup.Length != 0)) {
    call.error = ERROR_INVALID_PARAMETER;
  } else {
    auto& model = *state->controllers[call.controller].model;
    if (!in) call.dataSent.assign(buffer, buffer + setup.Length);
    if (!model.Plugged()) {
      call.error = kWinUsbGoneError;
      return Done(*state, lock, call);
    }
    CarriedTransfer transfer;
    transfer.control = true;
    transfer.setup = setup;
    transfer.dataSent = call.dataSent;
    transfer.inLength = in ? setup.Length : 0;
    const CarriedOutcome outcome = Run(*state, call.controller, transfer);
    call.error = outcome.error;
    moved = outcome.moved;
    if (in) Deliver(outcome, buffer);
    if (in && buffer != nullptr) call.dataReturned.assign(buffer, buffer + moved);
  }
  if (transferred != nullptr) *transferred = moved;
  return Done(*state, lock, call);
}

BOOL Bulk(WinUsbCall::Kind kind, WINUSB_INTERFACE_HANDLE handle, UCHAR pipe, PUCHAR buffer, ULONG length,
          PULONG transferred, LPOVERLAPPED overlapped) {
  WinUsbDouble::State* state = ActiveWinUsbDouble();
  std::unique_lock lock(state->mutex);
  WinUsbCall call;
  call.kind = kind;
  call.controller = ControllerOf(*state, handle);
  call.pipe = pipe;
  call.length = length;
  Observe(*state, lock, call);
  call.controller = ControllerOf(*state, handle);
  const bool read = kind == WinUsbCall::Kind::Read;
  bool knownPipe = false;
  for (const std::uint8_t endpoint : qm520emu::kEndpoints) knownPipe = knownPipe || endpoint == pipe;
  ULONG moved = 0;
  if (call.controller < 0) {
    call.error = ERROR_INVALID_HANDLE;
  } else if (!knownPipe || read != ((pipe & 0x80) != 0) || overlapped != nullptr ||
             (buffer == nullptr && length != 0)) {
    call.error = ERROR_INVALID_PARAMETER;
  } else {
    if (!state->controllers[call.controller].model->Plugged()) {
      call.error = kWinUsbGoneError;
      if (transferred != nullptr) *transferred = 0;
      return Done(*state, lock, call);
    }
    CarriedTransfer transfer;
    transfer.pipe = pipe;
    if (read) transfer.inLength = length;
    else call.dataSent = transfer.dataSent = Bytes(buffer, buffer + length);
    const CarriedOutcome outcome = Run(*state, call.controller, transfer);
    call.error = outcome.error;
    moved = outcome.moved;
    if (read) {
      Deliver(outcome, buffer);
      call.dataReturned.assign(buffer, buffer + moved);
    }
  }
  if (transferred != nullptr) *transferred = moved;
  return Done(*state, lock, call);
}

BOOL WINAPI DoubleWritePipe(WINUSB_INTERFACE_HANDLE handle, UCHAR pipe, PUCHAR buffer, ULONG length,
                            PULONG transferred, LPOVERLAPPED overlapped) {
  return Bulk(WinUsbCall::Kind::Write, handle, pipe, buffer, length, transferred, overlapped);
}

BOOL WINAPI DoubleReadPipe(WINUSB_INTERFACE_HANDLE handle, UCHAR pipe, PUCHAR buffer, ULONG length,
                           PULONG transferred, LPOVERLAPPED overlapped) {
  return Bulk(WinUsbCall::Kind::Read, handle, pipe, buffer, length, transferred, overlapped);
}

// AsPointer drops the function types, so a double with a wrong parameter or calling convention
// would otherwise show itself only as a damaged call at run time. These checks stop the build
// instead.
static_assert(std::is_same_v<decltype(&DoubleInitialize), decltype(&::WinUsb_Initialize)>);
static_assert(std::is_same_v<decltype(&DoubleFree), decltype(&::WinUsb_Free)>);
static_assert(std::is_same_v<decltype(&DoubleQueryInterfaceSettings), decltype(&::WinUsb_QueryInterfaceSettings)>);
static_assert(std::is_same_v<decltype(&DoubleQueryPipe), decltype(&::WinUsb_QueryPipe)>);
static_assert(std::is_same_v<decltype(&DoubleSetPipePolicy), decltype(&::WinUsb_SetPipePolicy)>);
static_assert(std::is_same_v<decltype(&DoubleControlTransfer), decltype(&::WinUsb_ControlTransfer)>);
static_assert(std::is_same_v<decltype(&DoubleWritePipe), decltype(&::WinUsb_WritePipe)>);
static_assert(std::is_same_v<decltype(&DoubleReadPipe), decltype(&::WinUsb_ReadPipe)>);

template <typename Function>
void* AsPointer(Function function) {
  return reinterpret_cast<void*>(function);
}

// The names are compared with the module's import names exactly, including case. Attach and
// ImportCount both use this table, so a new entry is patched and counted together.
std::vector<std::pair<const char*, void*>> WinUsbFunctions() {
  return {{"WinUsb_Initialize", AsPointer(&DoubleInitialize)},
          {"WinUsb_Free", AsPointer(&DoubleFree)},
          {"WinUsb_QueryInterfaceSettings", AsPointer(&DoubleQueryInterfaceSettings)},
          {"WinUsb_QueryPipe", AsPointer(&DoubleQueryPipe)},
          {"WinUsb_SetPipePolicy", AsPointer(&DoubleSetPipePolicy)},
          {"WinUsb_ControlTransfer", AsPointer(&DoubleControlTransfer)},
          {"WinUsb_WritePipe", AsPointer(&DoubleWritePipe)},
          {"WinUsb_ReadPipe", AsPointer(&DoubleReadPipe)}};
}

}  // namespace

// A controller's position in the vector is the index used by the handle maps, by the recorded
// calls and by Model. Its binding decides which interface GUID its device path carries.
WinUsbDouble::WinUsbDouble(std::vector<Binding> controllers, const qm520emu::ControllerConfig& config)
    : state_(std::make_unique<State>()) {
  if (ActiveWinUsbDouble() != nullptr) throw std::logic_error("only one WinUSB double at a time");
  for (const Binding binding : controllers) {
    state_->controllers.push_back({binding, std::make_unique<qm520emu::ControllerModel>(config), {}});
    // Transfers are synchronous: one still pending when its call ends is given up.
    state_->controllers.back().model->SetCompletionSink([](qm520emu::UrbToken, qm520emu::Completion) {});
  }
  // Done last: if building a model throws, no pointer to the destroyed State is left behind.
  SetActiveWinUsbDouble(state_.get());
}

WinUsbDouble::~WinUsbDouble() {
  // The patches go first, since the doubles rely on an active State. Files, interfaces and device
  // sets that the module left open are released after that, so a test that ends early does not
  // leak them.
  state_->patches.clear();
  SetActiveWinUsbDouble(nullptr);
  for (const auto& [file, controller] : state_->files) CloseHandle(file);
  for (const auto& [handle, controller] : state_->interfaces) delete static_cast<int*>(handle);
  for (State::DeviceSet* set : state_->sets) delete set;
}

// The result Attach gives for a module that imports every function in the three tables, so a test
// can compare the two. It needs no double to exist.
int WinUsbDouble::ImportCount() {
  return static_cast<int>(WinUsbDoubleSetupApiFunctions().size() + WinUsbFunctions().size() +
                          WinUsbDoubleKernelFunctions().size());
}

int WinUsbDouble::Attach(HMODULE module) {
  int attached = 0;
  const auto patch = [&](const char* dll, const std::vector<std::pair<const char*, void*>>& functions) {
    for (const auto& [name, replacement] : functions) {
      auto applied = std::make_unique<ImportPatch>(module, dll, name, replacement);
      if (!applied->Applied()) continue;
      ++attached;
      // The slot may have held another double's function, if one was attached to the module
      // earlier, and not kernel32's. Only the first pointer found is kept; attaching further
      // modules does not overwrite it.
      if (std::strcmp(name, "CloseHandle") == 0 && state_->earlierCloseHandle == nullptr) {
        state_->earlierCloseHandle = applied->Original();
      }
      // Each patch restores the pointer it found. When two doubles share a module, the one
      // attached last must be destroyed first, or the slot ends up pointing at the other double's
      // function.
      state_->patches.push_back(std::move(applied));
    }
  };
  patch("setupapi.dll", WinUsbDoubleSetupApiFunctions());
  patch("winusb.dll", WinUsbFunctions());
  patch("kernel32.dll", WinUsbDoubleKernelFunctions());
  return attached;
}

int WinUsbDouble::ControllerCount() const { return static_cast<int>(state_->controllers.size()); }

// Throws std::out_of_range for an index without a controller. The reference is good as long as the
// double lives.
qm520emu::ControllerModel& WinUsbDouble::Model(int index) { return *state_->controllers.at(index).model; }

// The same index gives a different path for each binding, because the interface GUID differs.
std::wstring WinUsbDouble::DevicePath(int index) const {
  const GUID& guid = state_->controllers.at(index).binding == Binding::OurInf ? winusb::kControllerInterface
                                                                               : winusb::kUsbDeviceInterface;
  return DevicePathOf(*state_, index, guid);
}

// Returns a copy made under the lock, so a test can walk it while other threads go on making
// calls.
std::vector<WinUsbCall> WinUsbDouble::Calls() const {
  std::lock_guard lock(state_->mutex);
  return state_->calls;
}

// Keeps the recorded order and leaves out the Initialize and Free calls. The entries are moved out
// of the copy from Calls, so the record itself stays whole.
std::vector<WinUsbCall> WinUsbDouble::Transfers() const {
  std::vector<WinUsbCall> transfers;
  for (WinUsbCall& call : Calls()) {
    if (call.kind == WinUsbCall::Kind::Control || call.kind == WinUsbCall::Kind::Write ||
        call.kind == WinUsbCall::Kind::Read) {
      transfers.push_back(std::move(call));
    }
  }
  return transfers;
}

// Open handles, pipe timeouts and observers are kept; only the recorded calls and the listing
// count start again.
void WinUsbDouble::ClearCalls() {
  std::lock_guard lock(state_->mutex);
  state_->calls.clear();
  state_->listings = 0;
}

// A controller in use counts twice, once for its file and once for its interface, and each open
// device set adds one. The result is 0 when the module has released everything.
int WinUsbDouble::OpenHandles() const {
  std::lock_guard lock(state_->mutex);
  return static_cast<int>(state_->files.size() + state_->interfaces.size() + state_->sets.size());
}

int WinUsbDouble::Listings() const {
  std::lock_guard lock(state_->mutex);
  return state_->listings;
}

// An empty function ends the observation; a transfer already being shown keeps its own copy.
void WinUsbDouble::OnTransfer(std::function<void(const WinUsbCall&)> observer) {
  std::lock_guard lock(state_->mutex);
  state_->transferObserver = std::move(observer);
}

void WinUsbDouble::CarryTransfers(TransferCarrier carrier) {
  std::lock_guard lock(state_->mutex);
  state_->carrier = std::move(carrier);
}

void WinUsbDouble::OnListing(std::function<void(int)> observer) {
  std::lock_guard lock(state_->mutex);
  state_->listingObserver = std::move(observer);
}

// 0 means that no timeout was set or that 0 was set; the two cannot be told apart. An unknown
// controller index throws std::out_of_range.
ULONG WinUsbDouble::PipeTimeout(int controller, UCHAR pipe) const {
  std::lock_guard lock(state_->mutex);
  const auto& timeouts = state_->controllers.at(controller).timeouts;
  const auto found = timeouts.find(pipe);
  return found != timeouts.end() ? found->second : 0;
}

}  // namespace qm520win
