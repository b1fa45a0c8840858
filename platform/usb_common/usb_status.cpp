#include "platform/usb_common/usb_status.h"

namespace usb {

const char* Describe(Status status) {
  switch (status) {
    case Status::Ok: return "ok";
    case Status::NotFound: return "not found";
    case Status::AccessDenied: return "access denied";
    case Status::Busy: return "busy";
    case Status::Pipe: return "stalled";
    case Status::Timeout: return "timed out";
    case Status::NoDevice: return "device gone";
    case Status::Overflow: return "overflow";
    case Status::InvalidParam: return "invalid parameter";
    case Status::Other: break;
  }
  return "failed";
}

}  // namespace usb
