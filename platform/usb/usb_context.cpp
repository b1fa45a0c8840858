#include "platform/usb/usb_context.h"

namespace usb {
namespace {

class ContextHolder {
 public:
  ContextHolder() {
    if (libusb_init(&context_) != LIBUSB_SUCCESS) context_ = nullptr;
  }
  ~ContextHolder() {
    if (context_ != nullptr) libusb_exit(context_);
  }
  ContextHolder(const ContextHolder&) = delete;
  ContextHolder& operator=(const ContextHolder&) = delete;
  libusb_context* get() const { return context_; }

 private:
  libusb_context* context_ = nullptr;
};

}  // namespace

libusb_context* SharedContext() {
  static ContextHolder holder;
  return holder.get();
}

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
    default: return Status::Other;
  }
}

}  // namespace usb
