// The Win32 device calls on Linux: "\\.\<link name>" opens as a driver stand-in link
// (link_handles.h); requests and closes go to the links it handed out.
#include <cstring>

#include "platform/ezusb/link_handles.h"
#include "platform/win32/win32.h"

namespace {

constexpr char kDevicePrefix[] = "\\\\.\\";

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
  HANDLE link = ezusb::OpenLinkHandle(fileName + prefixLength, error);
  if (link == nullptr) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
  }
  SetLastError(ERROR_SUCCESS);
  return link;
}

BOOL DeviceIoControl(HANDLE device, DWORD ioControlCode, void* inBuffer, DWORD inBufferSize,
                     void* outBuffer, DWORD outBufferSize, DWORD* bytesReturned,
                     void* /*overlapped*/) {
  DWORD error = ERROR_SUCCESS;
  ezusb::RequestOnLinkHandle(device, ioControlCode, inBuffer, inBufferSize, outBuffer,
                             outBufferSize, bytesReturned, error);
  SetLastError(error);
  return error == ERROR_SUCCESS ? TRUE : FALSE;
}

BOOL CloseHandle(HANDLE object) {
  if (!ezusb::CloseLinkHandle(object)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}
