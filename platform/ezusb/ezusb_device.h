// What the driver stand-in needs of one opened controller: control transfers, and bulk
// transfers addressed by pipe number. Each transport implements it (libusb on Linux, WinUSB on
// Windows); tests supply their own to watch the decoding.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/ezusb/windows_error.h"
#include "platform/usb_common/usb_setup.h"
#include "platform/usb_common/usb_status.h"

namespace ezusb {

enum class Direction { Out, In };

class Device {
 public:
  virtual ~Device() = default;
  // The direction is bit 7 of setup.requestType; data holds length bytes.
  virtual usb::Status Control(const usb::SetupPacket& setup, std::uint8_t* data,
                              std::uint16_t length, std::size_t& transferred) = 0;
  // Whether pipe n exists and points that way. Pipe n is the n-th endpoint of interface 0,
  // alternate setting 0.
  virtual bool HasPipe(std::size_t /*pipe*/, Direction /*direction*/) const { return true; }
  virtual usb::Status Bulk(std::size_t pipe, Direction direction, std::uint8_t* data,
                           std::size_t length, std::size_t& transferred) = 0;
  // Reads and drops whatever waits on the IN pipes (a reply that came after its command gave
  // up on it), each read bounded by a short timeout.
  virtual void DropWaitingReplies() {}
  // The Windows error code a caller reads for the outcome of this device's last transfer. A
  // transport whose system reports its own codes (WinUSB) passes them on unchanged.
  virtual DWORD ErrorOf(usb::Status status) const { return WindowsErrorOf(status); }
};

}  // namespace ezusb
