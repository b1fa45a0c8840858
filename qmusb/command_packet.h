// Command packets: the code byte and its parameters, as the controller reads them from the
// write pipe.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/win32/win32.h"

constexpr std::size_t kCommandPacketSize = 64;
using CommandPacket = std::array<BYTE, kCommandPacketSize>;

// Fills packet (cleared first) with code and value laid out for length: 2 gives the low byte
// of value, 3 its low 16 bits high byte first, any other length all 32 bits low byte first.
// Returns how many bytes leave (length modulo 65536), or nothing when that exceeds the packet.
std::optional<std::size_t> BuildCommandPacket(BYTE code, std::int32_t value, int length,
                                              CommandPacket& packet);

// Fills packet (cleared first) with code followed by the low bytes of values[0] to
// values[length - 2]; reads no other element. Returns as BuildCommandPacket does.
std::optional<std::size_t> BuildDataPacket(BYTE code, const std::int16_t* values, int length,
                                           CommandPacket& packet);
