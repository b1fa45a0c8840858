/*
 * Adapts a USB handle, which it owns, to a device addressed by pipe number: number and direction
 * are resolved to an endpoint address before a bulk transfer, while control transfers pass
 * straight through.
 */
#include "platform/usb/libusb_ezusb_device.h"

#include <utility>

namespace ezusb {
namespace {

// A reply that waits is there at once; an empty pipe costs this much per IN pipe.
constexpr unsigned kDropTimeoutMs = 20;
// Bounds the reads on a pipe that keeps answering: 8 reads of up to 512 bytes, then the next pipe.
constexpr int kMostRepliesDropped = 8;

}  // namespace

LibusbDevice::LibusbDevice(std::unique_ptr<usb::DeviceHandle> handle)
    : handle_(std::move(handle)) {}

usb::Status LibusbDevice::Control(const usb::SetupPacket& setup, std::uint8_t* data,
                                  std::uint16_t length, std::size_t& transferred) {
  return handle_->Control(setup, data, length, transferred);
}

std::optional<std::uint8_t> LibusbDevice::EndpointOf(std::size_t pipe, Direction direction) const {
  const auto endpoint = handle_->EndpointOfPipe(pipe);
  // Bit 7 of an endpoint address marks IN: 0x82 matches Direction::In, 0x02 does not.
  if (!endpoint || ((*endpoint & 0x80) != 0) != (direction == Direction::In)) return std::nullopt;
  return endpoint;
}

bool LibusbDevice::HasPipe(std::size_t pipe, Direction direction) const {
  return EndpointOf(pipe, direction).has_value();
}

usb::Status LibusbDevice::Bulk(std::size_t pipe, Direction direction, std::uint8_t* data,
                               std::size_t length, std::size_t& transferred) {
  // Zeroed first so that a refused pipe also reports nothing moved.
  transferred = 0;
  const auto endpoint = EndpointOf(pipe, direction);
  if (!endpoint) return usb::Status::InvalidParam;
  return handle_->Bulk(*endpoint, data, length, transferred);
}

void LibusbDevice::DropWaitingReplies() {
  std::uint8_t sink[512];
  for (std::size_t pipe = 0;; ++pipe) {
    const auto endpoint = handle_->EndpointOfPipe(pipe);
    // The first number without an endpoint ends the scan, so pipes must be numbered without gaps.
    if (!endpoint) break;
    if ((*endpoint & 0x80) == 0) continue;
    for (int i = 0; i < kMostRepliesDropped; ++i) {
      std::size_t moved = 0;
      if (handle_->Bulk(*endpoint, sink, sizeof sink, moved, kDropTimeoutMs) != usb::Status::Ok) break;
    }
  }
}

}  // namespace ezusb
