// The driver stand-in's device on a real (or emulated) controller, through platform/usb.
#pragma once

#include <memory>
#include <optional>

#include "platform/ezusb/ezusb_device.h"
#include "platform/usb/usb_device.h"

namespace ezusb {

class LibusbDevice final : public Device {
 public:
  explicit LibusbDevice(std::unique_ptr<usb::DeviceHandle> handle);

  usb::Status Control(const usb::SetupPacket& setup, std::uint8_t* data, std::uint16_t length,
                      std::size_t& transferred) override;
  bool HasPipe(std::size_t pipe, Direction direction) const override;
  // A pipe that does not exist, or whose endpoint points the other way, is refused.
  usb::Status Bulk(std::size_t pipe, Direction direction, std::uint8_t* data, std::size_t length,
                   std::size_t& transferred) override;
  void DropWaitingReplies() override;

 private:
  // The endpoint of pipe n when it points that way.
  std::optional<std::uint8_t> EndpointOf(std::size_t pipe, Direction direction) const;
  std::unique_ptr<usb::DeviceHandle> handle_;
};

}  // namespace ezusb
