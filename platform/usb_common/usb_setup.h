// What a control transfer's setup stage carries, and the time by which an operation must have
// finished: shared by every USB transport underneath the driver stand-in.
#pragma once

#include <chrono>
#include <cstdint>

namespace usb {

struct SetupPacket {
  std::uint8_t requestType = 0;
  std::uint8_t request = 0;
  std::uint16_t value = 0;
  std::uint16_t index = 0;
};

using Deadline = std::chrono::steady_clock::time_point;

}  // namespace usb
