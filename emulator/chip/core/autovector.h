// The FX2's interrupt autovectors, for the memory map's code fetch: with INTSETUP.AV2EN the byte
// at 0x0045 (the low address byte of an LJMP placed at the INT2 vector, 0x0043) reads as
// INT2IVEC, and with AV4EN the byte at 0x0055 (INT4's LJMP at 0x0053) as INT4IVEC. Firmware puts
// `LJMP table` at the vector with a 256-byte aligned table of four-byte entries, so each USB (or
// FIFO/GPIF) source reaches its own handler without a look at the request registers.
#pragma once

#include <cstdint>

namespace qm520emu::chip {

// XDATA addresses and INTSETUP's bits, as the manual names them.
inline constexpr std::uint16_t kInt2ivec = 0xE666, kInt4ivec = 0xE667, kIntsetup = 0xE668;
inline constexpr std::uint8_t kAv2en = 0x08, kInt4src = 0x02, kAv4en = 0x01;

// What a code fetch at address returns, given the byte stored there and the three registers.
inline std::uint8_t AutovectoredCode(std::uint16_t address, std::uint8_t stored, std::uint8_t intsetup,
                                     std::uint8_t int2ivec, std::uint8_t int4ivec) {
  if (address == 0x0045 && (intsetup & kAv2en)) return int2ivec;
  if (address == 0x0055 && (intsetup & kAv4en)) return int4ivec;
  return stored;
}

}  // namespace qm520emu::chip
