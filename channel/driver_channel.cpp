#include "channel/driver_channel.h"

#include <cstring>

#ifdef _WIN32
#include "platform/ezusb/exchange_hold.h"
#include "platform/ezusb/link_handles.h"
#endif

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
#ifdef _WIN32
  // An exchange takes one route: once it holds a controller through WinUSB, its later links
  // go there at once.
  const bool overWinUsb = ezusb::PendingExchange::Holds(linkName);
  g_hDriver = overWinUsb ? INVALID_HANDLE_VALUE
                         : CreateFileA(path, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (g_hDriver == INVALID_HANDLE_VALUE) {
    // The driver's link is not there: the same instance through WinUSB, if there is one. The
    // caller then reads the driver link's failure, as when no route opens.
    const DWORD linkError = overWinUsb ? ERROR_FILE_NOT_FOUND : GetLastError();
    DWORD error = ERROR_SUCCESS;
    if (HANDLE link = ezusb::OpenLinkHandle(linkName, error); link != nullptr) {
      g_hDriver = link;
      SetLastError(ERROR_SUCCESS);
      return true;
    }
    SetLastError(linkError);
  }
#else
  g_hDriver = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
#endif
  return g_hDriver != INVALID_HANDLE_VALUE;
}

#ifdef _WIN32

BOOL DriverIoControl(HANDLE driver, DWORD code, void* record, DWORD recordSize, void* data,
                     DWORD dataSize, DWORD* bytesReturned) {
  if (!ezusb::IsLinkHandle(driver)) {
    return DeviceIoControl(driver, code, record, recordSize, data, dataSize, bytesReturned, nullptr);
  }
  DWORD error = ERROR_SUCCESS;
  ezusb::RequestOnLinkHandle(driver, code, record, recordSize, data, dataSize, bytesReturned, error);
  SetLastError(error);
  return error == ERROR_SUCCESS ? TRUE : FALSE;
}

BOOL CloseDriver(HANDLE driver) {
  return ezusb::CloseLinkHandle(driver) ? TRUE : CloseHandle(driver);
}

#else

// Here every link is the driver stand-in's, behind platform/win32's calls.
BOOL DriverIoControl(HANDLE driver, DWORD code, void* record, DWORD recordSize, void* data,
                     DWORD dataSize, DWORD* bytesReturned) {
  return DeviceIoControl(driver, code, record, recordSize, data, dataSize, bytesReturned, nullptr);
}

BOOL CloseDriver(HANDLE driver) { return CloseHandle(driver); }

#endif
