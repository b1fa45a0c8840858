// The controller firmware's command set on the bulk pipes: one command packet in, one reply out.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace qm520emu {

struct ControllerFirmwareState {
  std::array<std::uint8_t, 8> infoBlock{};
  std::array<std::uint8_t, 8> userEeprom{};
  int position = 0;
};

// Status bytes of the replies.
constexpr std::uint8_t kStatusOk = 0x00;
constexpr std::uint8_t kStatusFault = 0x0D;
constexpr std::uint8_t kStatusUnsupported = 0x11;

// Runs one command packet and returns its reply.
std::vector<std::uint8_t> RunCommand(ControllerFirmwareState& state,
                                     const std::vector<std::uint8_t>& packet);

// The information block of a controller whose firmware reports major.minor.
std::array<std::uint8_t, 8> DefaultInfoBlock(std::uint8_t major, std::uint8_t minor);

}  // namespace qm520emu
