/*
 * Maps each USB status to the Windows error code a caller sees, with ERROR_GEN_FAILURE as the
 * fallback.
 */
#include "platform/ezusb/windows_error.h"

namespace ezusb {

DWORD WindowsErrorOf(usb::Status status) {
  switch (status) {
    case usb::Status::Ok: return ERROR_SUCCESS;
    case usb::Status::NotFound: return ERROR_FILE_NOT_FOUND;
    case usb::Status::AccessDenied: return ERROR_ACCESS_DENIED;
    case usb::Status::Busy: return ERROR_BUSY;
    case usb::Status::Pipe: return ERROR_GEN_FAILURE;
    case usb::Status::Timeout: return ERROR_SEM_TIMEOUT;
    case usb::Status::NoDevice: return ERROR_DEVICE_NOT_CONNECTED;
    case usb::Status::Overflow: return ERROR_MORE_DATA;
    case usb::Status::InvalidParam: return ERROR_INVALID_PARAMETER;
    // Listed instead of a default label, so compilers that warn about unhandled enumerators can
    // point out a newly added status.
    case usb::Status::Other: break;
  }
  return ERROR_GEN_FAILURE;
}

}  // namespace ezusb
