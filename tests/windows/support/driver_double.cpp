#include "tests/windows/support/driver_double.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>
#include <type_traits>

#include "tests/windows/support/driver_requests.h"
#include "tests/windows/support/import_patch.h"

namespace qm520win {
namespace {

// Four characters once the escapes are read. sizeof also counts the terminating null, hence the -
// 1 where a path is compared with it.
constexpr char kDevicePrefix[] = "\\\\.\\";
constexpr char kLinkStem[] = "2qm5s-";

// Windows' own calls, found by name in kernel32 so that no import patch can reach them.
struct RealCalls {
  decltype(&::CreateFileA) createFile;
  decltype(&::DeviceIoControl) deviceIoControl;
  decltype(&::CloseHandle) closeHandle;
  decltype(&::GetLastError) getLastError;
  decltype(&::SetLastError) setLastError;
  decltype(&::CreateEventA) createEvent;
};

// GetProcAddress returns a generic function pointer; the step through void* turns it into the
// wanted type. A name that is not exported gives null.
template <typename Function>
Function Resolve(HMODULE kernel32, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(kernel32, name)));
}

const RealCalls& Real() {
  // Filled on first use and only read afterwards. Initialisation of a local static is thread-safe,
  // so two threads may make the first call together.
  static const RealCalls calls = [] {
    HMODULE kernel32 = GetModuleHandleA("kernel32.dll");
    return RealCalls{Resolve<decltype(&::CreateFileA)>(kernel32, "CreateFileA"),
                     Resolve<decltype(&::DeviceIoControl)>(kernel32, "DeviceIoControl"),
                     Resolve<decltype(&::CloseHandle)>(kernel32, "CloseHandle"),
                     Resolve<decltype(&::GetLastError)>(kernel32, "GetLastError"),
                     Resolve<decltype(&::SetLastError)>(kernel32, "SetLastError"),
                     Resolve<decltype(&::CreateEventA)>(kernel32, "CreateEventA")};
  }();
  return calls;
}

// Null gives an empty vector whatever the size, so a call that passes a length without a buffer
// can still be recorded.
std::vector<BYTE> Copy(const void* data, DWORD size) {
  if (data == nullptr) return {};
  const auto* bytes = static_cast<const BYTE*>(data);
  return std::vector<BYTE>(bytes, bytes + size);
}

}  // namespace

// The mutex guards calls, links, nextToken, lastErrorQueries and requestObserver. The models are
// created in the constructor and the vector does not change after that, so its size is read
// without the lock.
struct DriverDouble::State {
  std::vector<std::unique_ptr<qm520emu::ControllerModel>> models;
  std::vector<std::unique_ptr<ImportPatch>> patches;
  std::mutex mutex;
  std::vector<DriverCall> calls;
  std::map<HANDLE, int> links;  // open driver handles and the controller each one reaches
  // One counter for all the models, so no two requests share a token even when they go to
  // different controllers.
  qm520emu::UrbToken nextToken = 1;
  int lastErrorQueries = 0;
  std::function<void(const DriverCall&)> requestObserver;
};

namespace {

// Set at the end of the constructor and cleared in the destructor. While it is null, all four
// doubles pass their calls straight to Windows.
DriverDouble::State* g_active = nullptr;

// The controller a device path names, or -1.
int InstanceOf(const DriverDouble::State& state, const char* path) {
  // The path must be exactly one character longer than prefix and stem, and the comparison is
  // case-sensitive: 2qm5s-0 after the prefix can match, 2qm5s-10 cannot.
  const std::string expected = std::string(kDevicePrefix) + kLinkStem;
  if (std::strlen(path) != expected.size() + 1 || std::strncmp(path, expected.c_str(), expected.size()) != 0) {
    return -1;
  }
  // With two models, '1' gives 1 and is accepted, while '2' gives 2 and becomes -1. Characters
  // below '0' turn negative and fail the same check.
  const int instance = static_cast<unsigned char>(path[expected.size()]) - '0';
  return instance >= 0 && instance < static_cast<int>(state.models.size()) ? instance : -1;
}

HANDLE WINAPI DoubleCreateFileA(LPCSTR fileName, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                DWORD disposition, DWORD flags, HANDLE templateFile) {
  DriverDouble::State* state = g_active;
  // Every path under the prefix is handled here, even one that names no controller. It then fails
  // with ERROR_FILE_NOT_FOUND and is recorded, and never reaches a real device.
  if (state == nullptr || fileName == nullptr ||
      std::strncmp(fileName, kDevicePrefix, sizeof kDevicePrefix - 1) != 0) {
    return Real().createFile(fileName, access, share, security, disposition, flags, templateFile);
  }
  std::unique_lock lock(state->mutex);
  DriverCall call;
  call.kind = DriverCall::Kind::Open;
  call.path = fileName;
  call.access = access;
  call.share = share;
  call.disposition = disposition;
  call.flags = flags;
  call.securityAttributes = security != nullptr;
  call.templateFile = templateFile != nullptr;
  const int instance = InstanceOf(*state, fileName);
  HANDLE handle = INVALID_HANDLE_VALUE;
  if (instance < 0 || !state->models[instance]->Plugged()) {
    call.error = ERROR_FILE_NOT_FOUND;  // no such link, as with no driver instance behind it
  } else if ((access & GENERIC_WRITE) == 0 || disposition != OPEN_EXISTING) {
    call.error = ERROR_ACCESS_DENIED;  // the driver's links open existing, for writing
  } else {
    // A real, unique handle value stands for the link; it is closed with the link.
    handle = Real().createEvent(nullptr, TRUE, FALSE, nullptr);
    state->links[handle] = instance;
    call.succeeded = true;
  }
  // After a failure this is INVALID_HANDLE_VALUE, not null, as callers of CreateFileA expect.
  call.handle = handle;
  state->calls.push_back(call);
  lock.unlock();
  // Last, so that nothing after it can change what GetLastError tells the caller.
  Real().setLastError(call.error);
  return handle;
}

BOOL WINAPI DoubleDeviceIoControl(HANDLE device, DWORD code, LPVOID inBuffer, DWORD inSize, LPVOID outBuffer,
                                  DWORD outSize, LPDWORD bytesReturned, LPOVERLAPPED overlapped) {
  DriverDouble::State* state = g_active;
  if (state == nullptr) {
    return Real().deviceIoControl(device, code, inBuffer, inSize, outBuffer, outSize, bytesReturned, overlapped);
  }
  std::unique_lock lock(state->mutex);
  if (state->links.count(device) == 0) {
    lock.unlock();
    return Real().deviceIoControl(device, code, inBuffer, inSize, outBuffer, outSize, bytesReturned, overlapped);
  }
  if (state->requestObserver) {
    DriverCall seen;
    seen.kind = DriverCall::Kind::Request;
    seen.handle = device;
    seen.code = code;
    seen.record = Copy(inBuffer, inSize);
    const auto observer = state->requestObserver;
    lock.unlock();
    observer(seen);
    lock.lock();
  }
  const auto link = state->links.find(device);
  if (link == state->links.end()) {  // closed meanwhile
    lock.unlock();
    return Real().deviceIoControl(device, code, inBuffer, inSize, outBuffer, outSize, bytesReturned, overlapped);
  }
  DriverCall call;
  call.kind = DriverCall::Kind::Request;
  call.handle = device;
  call.code = code;
  call.record = Copy(inBuffer, inSize);
  call.dataBuffer = outBuffer != nullptr;
  call.dataLength = outSize;
  call.bytesReturnedGiven = bytesReturned != nullptr;
  call.overlapped = overlapped != nullptr;
  const auto* record = static_cast<const BYTE*>(inBuffer);
  const bool sends = SendsData(code, inSize >= RecordSizeOf(code) ? record : nullptr);
  if (sends) call.dataSent = Copy(outBuffer, outSize);
  DWORD moved = 0;
  // Not held while the request runs: code on the chip's core may take a while to answer it, and
  // the other threads of the program (its window's) go on meanwhile.
  qm520emu::ControllerModel& model = *state->models[link->second];
  const qm520emu::UrbToken token = state->nextToken++;
  lock.unlock();
  call.error = RunRequest(model, token, code, record, inSize, static_cast<BYTE*>(outBuffer), outSize, moved);
  lock.lock();
  call.succeeded = call.error == ERROR_SUCCESS;
  if (!sends && outBuffer != nullptr) call.dataReturned = Copy(outBuffer, std::min(moved, outSize));
  if (bytesReturned != nullptr) *bytesReturned = moved;
  state->calls.push_back(call);
  lock.unlock();
  Real().setLastError(call.error);
  return call.succeeded ? TRUE : FALSE;
}

BOOL WINAPI DoubleCloseHandle(HANDLE object) {
  DriverDouble::State* state = g_active;
  if (state != nullptr) {
    const DWORD error = Real().getLastError();  // a successful close leaves it as it was
    std::unique_lock lock(state->mutex);
    // erase returns 1 for a driver link and 0 for any other handle. In the second case the lock
    // ends with this block, before Windows' own CloseHandle runs below.
    if (state->links.erase(object) != 0) {
      DriverCall call;
      call.kind = DriverCall::Kind::Close;
      call.handle = object;
      call.succeeded = Real().closeHandle(object) != FALSE;
      state->calls.push_back(call);
      lock.unlock();
      Real().setLastError(error);
      return call.succeeded ? TRUE : FALSE;
    }
  }
  return Real().closeHandle(object);
}

DWORD WINAPI DoubleGetLastError() {
  if (DriverDouble::State* state = g_active) {
    // Read before the mutex is taken, because taking it might change the thread's last error.
    const DWORD error = Real().getLastError();
    std::lock_guard lock(state->mutex);
    ++state->lastErrorQueries;
    return error;
  }
  return Real().getLastError();
}

// The doubles stand exactly where kernel32's functions stood.
static_assert(std::is_same_v<decltype(&DoubleCreateFileA), decltype(&::CreateFileA)>);
static_assert(std::is_same_v<decltype(&DoubleDeviceIoControl), decltype(&::DeviceIoControl)>);
static_assert(std::is_same_v<decltype(&DoubleCloseHandle), decltype(&::CloseHandle)>);
static_assert(std::is_same_v<decltype(&DoubleGetLastError), decltype(&::GetLastError)>);

// Gives the four doubles one common type so that they fit in one table. The type checks above make
// up for the type lost here.
template <typename Function>
void* AsPointer(Function function) {
  return reinterpret_cast<void*>(function);
}

}  // namespace

DriverDouble::DriverDouble(int controllers, const qm520emu::ControllerConfig& config)
    : state_(std::make_unique<State>()) {
  // Checked before anything is built. A constructor that throws is not followed by the destructor,
  // so the double already in place stays active.
  if (g_active != nullptr) throw std::logic_error("only one driver double at a time");
  for (int i = 0; i < controllers; ++i) {
    state_->models.push_back(std::make_unique<qm520emu::ControllerModel>(config));
    // Requests are synchronous: a transfer still pending when its call ends is given up, so
    // nothing ever completes later.
    state_->models.back()->SetCompletionSink([](qm520emu::UrbToken, qm520emu::Completion) {});
  }
  g_active = state_.get();
}

DriverDouble::~DriverDouble() {
  // Destroying a patch writes the old pointer back, so the modules call Windows again before the
  // State goes. Each attached module must therefore still be loaded at this point.
  state_->patches.clear();
  g_active = nullptr;
  // Links the module left open still own an event handle each; these closes are not recorded.
  for (const auto& [handle, instance] : state_->links) Real().closeHandle(handle);
}

// May be called for several modules; the patches add up, while the count returned covers this call
// alone.
int DriverDouble::Attach(HMODULE module) {
  const std::pair<const char*, void*> doubles[] = {
      {"CreateFileA", AsPointer(&DoubleCreateFileA)},
      {"DeviceIoControl", AsPointer(&DoubleDeviceIoControl)},
      {"CloseHandle", AsPointer(&DoubleCloseHandle)},
      {"GetLastError", AsPointer(&DoubleGetLastError)},
  };
  int attached = 0;
  for (const auto& [name, replacement] : doubles) {
    auto patch = std::make_unique<ImportPatch>(module, "kernel32.dll", name, replacement);
    if (!patch->Applied()) continue;
    ++attached;
    state_->patches.push_back(std::move(patch));
  }
  return attached;
}

int DriverDouble::ControllerCount() const { return static_cast<int>(state_->models.size()); }

// An index outside the range throws std::out_of_range.
qm520emu::ControllerModel& DriverDouble::Model(int index) { return *state_->models.at(index); }

std::vector<DriverCall> DriverDouble::Calls() const {
  std::lock_guard lock(state_->mutex);
  return state_->calls;
}

// Works on the copy that Calls returns, so entries can be moved out and no lock is needed here.
std::vector<DriverCall> DriverDouble::Requests() const {
  std::vector<DriverCall> requests;
  for (DriverCall& call : Calls()) {
    if (call.kind == DriverCall::Kind::Request) requests.push_back(std::move(call));
  }
  return requests;
}

// Open links, the observer and the state of the models are kept.
void DriverDouble::ClearCalls() {
  std::lock_guard lock(state_->mutex);
  state_->calls.clear();
  state_->lastErrorQueries = 0;
}

int DriverDouble::OpenLinks() const {
  std::lock_guard lock(state_->mutex);
  return static_cast<int>(state_->links.size());
}

int DriverDouble::LastErrorQueries() const {
  std::lock_guard lock(state_->mutex);
  return state_->lastErrorQueries;
}

// An empty function ends the observation. A request already under way keeps the copy it took.
void DriverDouble::OnRequest(std::function<void(const DriverCall&)> observer) {
  std::lock_guard lock(state_->mutex);
  state_->requestObserver = std::move(observer);
}

// The inverse of InstanceOf: instance 3 becomes the character '3' after the stem.
std::string DriverDouble::DevicePath(int instance) {
  return std::string(kDevicePrefix) + kLinkStem + static_cast<char>('0' + instance);
}

}  // namespace qm520win
