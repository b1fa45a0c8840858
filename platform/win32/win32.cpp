// The Win32 calls of the system on Linux that are not about devices: the thread's last error
// and the modules' paths. The device calls are the driver stand-in's (platform/ezusb).
#include "platform/win32/win32.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

// Kept per thread, as on Windows, so a call in one thread does not change the error another is
// about to read.
thread_local DWORD t_lastError = ERROR_SUCCESS;

// Copies the path with the return values of GetModuleFileNameA. A path of 10 characters needs a
// size of 11; with a size of 10, 9 characters and the terminator are stored and 10 is returned.
DWORD CopyTruncated(const std::string& path, LPSTR fileName, DWORD size) {
  if (fileName == nullptr || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // Strictly less, because the terminator takes a byte as well.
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
    // The name belongs to the loader, so it is copied.
    path = map->l_name;  // empty for the program itself
  }
  // Reached with a null module and also with a handle to the program itself, whose name is empty.
  if (path.empty()) {
    char buffer[4096];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
    // readlink adds no terminator and cuts a long path without an error, so a completely filled
    // buffer counts as failure; the length is then passed on explicitly.
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return 0;
    }
    path.assign(buffer, static_cast<std::size_t>(length));
  }
  return CopyTruncated(path, fileName, size);
}
