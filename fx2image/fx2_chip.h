// What the FX2 chip itself fixes, for everyone who talks to it or stands in for it: the
// vendor request its own hardware answers (the firmware load, which reads and writes the
// chip's memory) and the register whose bit 0 holds the CPU in reset.
#pragma once

#include <cstdint>

namespace fx2 {

inline constexpr std::uint8_t kFirmwareLoadRequest = 0xA0;
inline constexpr std::uint16_t kCpucsAddress = 0xE600;

}  // namespace fx2
