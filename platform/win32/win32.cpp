// The Win32 calls of the system on Linux: device links open as driver stand-in links.
#include "platform/win32/win32.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "platform/ezusb/ezusb_link.h"

namespace {

constexpr char kDevicePrefix[] = "\\\\.\\";

thread_local DWORD t_lastError = ERROR_SUCCESS;

// Handles handed out and not yet closed, so that a closed or foreign handle is refused as on
// Windows instead of being used.
std::mutex g_handlesMutex;
std::set<ezusb::Link*> g_openLinks;

ezusb::Link* LinkOf(HANDLE handle) {
  auto* link = static_cast<ezusb::Link*>(handle);
  std::lock_guard lock(g_handlesMutex);
  return g_openLinks.count(link) != 0 ? link : nullptr;
}

DWORD CopyTruncated(const std::string& path, LPSTR fileName, DWORD size) {
  if (fileName == nullptr || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (path.size() < size) {
    std::memcpy(fileName, path.c_str(), path.size() + 1);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(path.size());
  }
  std::memcpy(fileName, path.data(), size - 1);
  fileName[size - 1] = '\0';
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return size;
}

}  // namespace

HANDLE CreateFileA(LPCSTR fileName, DWORD /*desiredAccess*/, DWORD /*shareMode*/,
                   void* /*securityAttributes*/, DWORD /*creationDisposition*/,
                   DWORD /*flagsAndAttributes*/, HANDLE /*templateFile*/) {
  constexpr std::size_t prefixLength = sizeof kDevicePrefix - 1;
  if (fileName == nullptr || std::strncmp(fileName, kDevicePrefix, prefixLength) != 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  DWORD error = ERROR_SUCCESS;
  std::unique_ptr<ezusb::Link> link = ezusb::OpenLink(fileName + prefixLength, error);
  if (!link) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
  }
  std::lock_guard lock(g_handlesMutex);
  g_openLinks.insert(link.get());
  SetLastError(ERROR_SUCCESS);
  return link.release();
}

BOOL DeviceIoControl(HANDLE device, DWORD ioControlCode, void* inBuffer, DWORD inBufferSize,
                     void* outBuffer, DWORD outBufferSize, DWORD* bytesReturned,
                     void* /*overlapped*/) {
  ezusb::Link* link = LinkOf(device);
  if (link == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  const DWORD error = link->Request(ioControlCode, inBuffer, inBufferSize, outBuffer,
                                    outBufferSize, bytesReturned);
  SetLastError(error);
  return error == ERROR_SUCCESS ? TRUE : FALSE;
}

BOOL CloseHandle(HANDLE object) {
  auto* link = static_cast<ezusb::Link*>(object);
  {
    std::lock_guard lock(g_handlesMutex);
    if (g_openLinks.erase(link) == 0) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
  }
  delete link;  // releases the claim and closes the device
  return TRUE;
}

DWORD GetLastError() { return t_lastError; }

void SetLastError(DWORD errorCode) { t_lastError = errorCode; }

DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size) {
  std::string path;
  if (module != nullptr) {
    link_map* map = nullptr;
    if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr) {
      SetLastError(ERROR_INVALID_HANDLE);
      return 0;
    }
    path = map->l_name;  // empty for the program itself
  }
  if (path.empty()) {
    char buffer[4096];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return 0;
    }
    path.assign(buffer, static_cast<std::size_t>(length));
  }
  return CopyTruncated(path, fileName, size);
}
