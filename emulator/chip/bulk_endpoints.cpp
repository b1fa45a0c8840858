/*
 * Models the FX2's bulk endpoints from both sides: the emulated code reaches buffers and registers
 * through Read and Write, and the USB host moves packets through HostOut and HostIn. The armed
 * flag passes an endpoint's buffer between them: writing a byte count sets it, a transfer by the
 * host clears it and records an interrupt bit for TakeInterrupts. While it is clear, the host is
 * told Nak. Reset lays out the memory and the endpoints on which the other methods rely.
 */
#include "emulator/chip/bulk_endpoints.h"

#include <algorithm>

namespace qm520emu::chip {
namespace {

constexpr std::uint16_t kEp1OutBc = 0xE68D, kEp1InBc = 0xE68F;
constexpr std::uint16_t kEp1OutCs = 0xE6A1, kEp1InCs = 0xE6A2, kEp2Cs = 0xE6A3;
constexpr std::uint16_t kEp2Cfg = 0xE612;  // EP4CFG, EP6CFG, EP8CFG follow
constexpr std::uint8_t kCfgDirectionIn = 0x40;
// EPxCFG after reset: each valid, bulk, 512 bytes, double-buffered, EP2/EP4 OUT and EP6/EP8 IN.
constexpr std::uint8_t kResetCfg[4] = {0xA2, 0xA0, 0xE2, 0xE0};
// Each group of four addresses starts with the high and the low byte of the count, so EP4 has them
// at 0xE694 and 0xE695.
constexpr std::uint16_t kEp2Bch = 0xE690;  // EP4 at +4, EP6 at +8, EP8 at +12
constexpr std::uint16_t kEp1OutBuf = 0xE780, kEp1InBuf = 0xE7C0, kEp2Buf = 0xF000;
constexpr std::uint8_t kStall = 0x01, kBusy = 0x02, kEmpty = 0x04, kFull = 0x08;

// EPIRQ's bit for each endpoint, in Index order.
constexpr std::uint8_t kIrqBits[] = {0x08, 0x04, 0x10, 0x20, 0x40, 0x80};

bool InLowWindow(std::uint16_t a) { return a >= kEp1OutBuf && a < 0xE800; }
// Packs both windows into one vector: 0xE780 to 0xE7FF become 0 to 0x7F, and 0xF000 upwards starts
// at 0x80, so 0xF400 gives 0x480. The address must lie in one of the windows.
std::size_t MemoryIndex(std::uint16_t a) { return InLowWindow(a) ? a - kEp1OutBuf : 0x80 + (a - kEp2Buf); }

}  // namespace

void BulkEndpoints::Reset() {
  memory_.assign(0x80 + 0x1000, 0);
  interrupts_ = 0;
  endpoints_[0] = {kEp1OutBuf, 64, false};
  endpoints_[1] = {kEp1InBuf, 64, true};
  for (int i = 0; i < 4; ++i) {
    const auto k = static_cast<std::size_t>(i);
    // The buffers start 0x400 apart, at 0xF000, 0xF400, 0xF800 and 0xFC00, with 512 bytes of each
    // used for a packet.
    endpoints_[2 + k] = {static_cast<std::uint16_t>(kEp2Buf + 0x400 * i), 512, (kResetCfg[k] & kCfgDirectionIn) != 0};
    config_[k] = kResetCfg[k];
  }
}

// Only endpoint 1 has separate OUT and IN halves, so only there does bit 7 count; the others take
// their direction from the configuration, and 0x06 and 0x86 both give 4.
int BulkEndpoints::Index(std::uint8_t endpoint) {
  switch (endpoint & 0x0F) {
    case 1: return (endpoint & 0x80) ? 1 : 0;
    case 2: return 2;
    case 4: return 3;
    case 6: return 4;
    case 8: return 5;
    default: return -1;
  }
}

bool BulkEndpoints::Exists(std::uint8_t endpoint) { return Index(endpoint) >= 0; }
// Numbers that do not exist get 512 as well; Exists tells them apart.
std::size_t BulkEndpoints::PacketSize(std::uint8_t endpoint) { return (endpoint & 0x0F) == 1 ? 64 : 512; }

// Read and Write are meant for addresses accepted here: Read takes whatever reaches its last lines
// for a byte count register and computes an index from it.
bool BulkEndpoints::Owns(std::uint16_t a) {
  return a == kEp1OutBc || a == kEp1InBc || (a >= kEp2Cfg && a < kEp2Cfg + 4) || (a >= kEp2Bch && a < kEp2Bch + 16) ||
         (a >= kEp1OutCs && a <= kEp2Cs + 3) || InLowWindow(a) || a >= kEp2Buf;
}

std::uint8_t BulkEndpoints::Read(std::uint16_t a) const {
  if (InLowWindow(a) || a >= kEp2Buf) return memory_[MemoryIndex(a)];
  const auto& e = endpoints_;
  if (a >= kEp2Cfg && a < kEp2Cfg + 4) return config_[a - kEp2Cfg];
  if (a == kEp1OutBc) return static_cast<std::uint8_t>(e[0].count);
  if (a == kEp1InBc) return static_cast<std::uint8_t>(e[1].count);
  if (a == kEp1OutCs || a == kEp1InCs) {
    const Endpoint& x = e[a == kEp1OutCs ? 0 : 1];
    // Busy means that the buffer is the host's: an OUT waits for a packet, an IN for its packet to
    // be fetched.
    return static_cast<std::uint8_t>((x.armed ? kBusy : 0) | (x.stall ? kStall : 0));
  }
  if (a >= kEp2Cs && a <= kEp2Cs + 3) {
    const Endpoint& x = e[static_cast<std::size_t>(2 + a - kEp2Cs)];
    // Full: a packet the code has not taken yet (OUT), or one the host has not (IN).
    const bool full = x.in ? x.armed : x.hasPacket;
    return static_cast<std::uint8_t>((x.stall ? kStall : 0) | (full ? kFull : kEmpty));
  }
  // For 0xE699 the offset is 9: 9 / 4 = 2 selects index 4, which is EP6, and 9 % 4 = 1 selects the
  // low byte.
  const Endpoint& x = e[static_cast<std::size_t>(2 + (a - kEp2Bch) / 4)];
  return (a - kEp2Bch) % 4 == 0 ? static_cast<std::uint8_t>(x.count >> 8) : static_cast<std::uint8_t>(x.count);
}

void BulkEndpoints::Write(std::uint16_t a, std::uint8_t value) {
  if (InLowWindow(a) || a >= kEp2Buf) {
    memory_[MemoryIndex(a)] = value;
    return;
  }
  if (a >= kEp2Cfg && a < kEp2Cfg + 4) {
    // The direction bit turns the endpoint around (fx2lafw makes EP2 an IN); a changed
    // direction starts it empty.
    config_[a - kEp2Cfg] = value;
    Endpoint& x = At(2 + (a - kEp2Cfg));
    const bool in = value & kCfgDirectionIn;
    // Writing the same direction again leaves the count, the arming and a waiting packet as they
    // are.
    if (in != x.in) x = {x.buffer, x.size, in};
    return;
  }
  if (a == kEp1OutBc || a == kEp1InBc) {
    Endpoint& x = At(a == kEp1OutBc ? 0 : 1);
    // The cap keeps HostIn inside the 64-byte buffer, which ends the low window at 0xE7FF. An OUT
    // shows a count of 0 until a packet arrives.
    x.count = a == kEp1InBc ? std::min<std::uint16_t>(value, 64) : 0;
    x.armed = true;  // OUT: armed for the next packet; IN: the packet committed
    x.hasPacket = false;
    return;
  }
  if (a == kEp1OutCs || a == kEp1InCs) {
    At(a == kEp1OutCs ? 0 : 1).stall = value & kStall;
    return;
  }
  if (a >= kEp2Cs && a <= kEp2Cs + 3) {
    At(2 + a - kEp2Cs).stall = value & kStall;
    return;
  }
  if (a >= kEp2Bch && a < kEp2Bch + 16) {
    Endpoint& x = At(2 + (a - kEp2Bch) / 4);
    const unsigned reg = (a - kEp2Bch) % 4;
    if (reg == 0) {
      // Only stored here; the write of the low byte commits, so the high byte must come first. 1
      // and then 0x20 commit 288 bytes. The stored part stays for later commits until it is
      // written again.
      x.countHigh = value & 0x07;
    } else if (reg == 1) {
      // An IN commits BCH:BCL bytes; an OUT (with SKIP or not) is armed again.
      x.count = x.in ? std::min<std::uint16_t>(static_cast<std::uint16_t>(x.countHigh << 8 | value), 512) : 0;
      x.armed = true;
      x.hasPacket = false;
    }
  }
}

BulkEndpoints::HostResult BulkEndpoints::HostOut(std::uint8_t endpoint, const std::vector<std::uint8_t>& packet) {
  const int i = Index(endpoint);
  // The index is tested before At uses it. A missing endpoint or the wrong direction is a Stall,
  // while Nak below means that the host may try again later.
  if (i < 0 || At(i).in) return HostResult::Stall;
  Endpoint& x = At(i);
  if (x.stall) return HostResult::Stall;
  if (!x.armed) return HostResult::Nak;
  // A packet longer than the endpoint's size is cut: of 600 bytes for EP2, 512 are stored, and
  // that is the count the code reads.
  const std::size_t n = std::min(packet.size(), x.size);
  for (std::size_t k = 0; k < n; ++k) memory_[MemoryIndex(static_cast<std::uint16_t>(x.buffer + k))] = packet[k];
  x.count = static_cast<std::uint16_t>(n);
  x.armed = false;
  x.hasPacket = true;
  interrupts_ |= kIrqBits[i];
  return HostResult::Taken;
}

BulkEndpoints::HostResult BulkEndpoints::HostIn(std::uint8_t endpoint, std::vector<std::uint8_t>& packet) {
  const int i = Index(endpoint);
  if (i < 0 || !At(i).in) return HostResult::Stall;
  Endpoint& x = At(i);
  if (x.stall) return HostResult::Stall;
  if (!x.armed) return HostResult::Nak;
  // A committed count of 0 yields an empty packet and Taken, which differs from Nak, where packet
  // is left untouched.
  packet.resize(x.count);
  for (std::size_t k = 0; k < packet.size(); ++k) packet[k] = memory_[MemoryIndex(static_cast<std::uint16_t>(x.buffer + k))];
  x.armed = false;
  x.count = 0;
  interrupts_ |= kIrqBits[i];
  return HostResult::Taken;
}

// Reading clears the bits, so each is handed out once; two transfers on one endpoint between calls
// show as a single bit.
std::uint8_t BulkEndpoints::TakeInterrupts() {
  const std::uint8_t bits = interrupts_;
  interrupts_ = 0;
  return bits;
}

}  // namespace qm520emu::chip
