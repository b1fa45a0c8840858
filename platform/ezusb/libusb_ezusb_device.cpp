/*
 * Control transfers pass straight to the owned handle, while bulk transfers first have their pipe
 * number turned into an endpoint address. A pipe that is missing or points the other way is
 * refused before any bulk transfer starts.
 */
#include "platform/ezusb/libusb_ezusb_device.h"

#include <utility>

namespace ezusb {

LibusbDevice::LibusbDevice(std::unique_ptr<usb::DeviceHandle> handle)
    : handle_(std::move(handle)) {}

usb::Status LibusbDevice::Control(const usb::SetupPacket& setup, std::uint8_t* data,
                                  std::uint16_t length, std::size_t& transferred) {
  return handle_->Control(setup, data, length, transferred);
}

usb::Status LibusbDevice::Bulk(std::size_t pipe, Direction direction, std::uint8_t* data,
                               std::size_t length, std::size_t& transferred) {
  transferred = 0;
  const auto endpoint = handle_->EndpointOfPipe(pipe);
  if (!endpoint) return usb::Status::InvalidParam;
  // Bit 7 of an endpoint address is its direction: 0x86 is IN, 0x02 is OUT.
  const bool endpointIsIn = (*endpoint & 0x80) != 0;
  if (endpointIsIn != (direction == Direction::In)) return usb::Status::InvalidParam;
  return handle_->Bulk(*endpoint, data, length, transferred);
}

}  // namespace ezusb
