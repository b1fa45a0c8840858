#include "channel/driver_channel.h"

#include <cstring>

HANDLE g_hDriver = nullptr;

bool BuildDevicePath(const char* linkName, char (&path)[kDevicePathSize]) {
  static constexpr char kPrefix[] = "\\\\.\\";
  std::memset(path, 0, sizeof path);
  const std::size_t nameLength = std::strlen(linkName);
  if (sizeof kPrefix - 1 + nameLength >= sizeof path) return false;
  std::strcat(path, kPrefix);
  std::strcat(path, linkName);
  return true;
}

bool OpenDriver(const char* linkName) {
  char path[kDevicePathSize];
  if (!BuildDevicePath(linkName, path)) {
    // A name too long for the buffer names no link; the handle reads as a failed open.
    g_hDriver = INVALID_HANDLE_VALUE;
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  g_hDriver = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  return g_hDriver != INVALID_HANDLE_VALUE;
}
