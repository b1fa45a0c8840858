/*
 * Reduces libusb's error codes to the library-neutral outcomes used above this layer; codes
 * without a counterpart here, such as LIBUSB_ERROR_IO, become Other.
 */
#include "platform/usb/usb_context.h"

namespace usb {

Status StatusOfLibusbError(int error) {
  switch (error) {
    case LIBUSB_SUCCESS: return Status::Ok;
    case LIBUSB_ERROR_NOT_FOUND: return Status::NotFound;
    case LIBUSB_ERROR_ACCESS: return Status::AccessDenied;
    case LIBUSB_ERROR_BUSY: return Status::Busy;
    case LIBUSB_ERROR_PIPE: return Status::Pipe;
    case LIBUSB_ERROR_TIMEOUT: return Status::Timeout;
    case LIBUSB_ERROR_NO_DEVICE: return Status::NoDevice;
    case LIBUSB_ERROR_OVERFLOW: return Status::Overflow;
    case LIBUSB_ERROR_INVALID_PARAM: return Status::InvalidParam;
    // Positive values end up here too, so a byte count must be told apart before the call.
    default: return Status::Other;
  }
}

}  // namespace usb
