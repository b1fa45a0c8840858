// Outcomes of USB operations, independent of the library underneath.
#pragma once

namespace usb {

enum class Status {
  Ok,
  NotFound,      // no such device, or it is not one of the controllers
  AccessDenied,  // the device node cannot be opened by this user
  Busy,          // another program holds the interface
  Pipe,          // the device stalled the request
  Timeout,       // the device did not complete the transfer in time
  NoDevice,      // the device went away
  Overflow,      // the device sent more than was asked for
  InvalidParam,  // the request cannot be made as asked (no such endpoint, wrong direction)
  Other,
};

// A short lower-case description, for diagnostics.
const char* Describe(Status status);

}  // namespace usb
