// The FX2's bulk endpoints as firmware drives them with the CPU: EP1 OUT/IN (64-byte buffers at
// 0xE780/0xE7C0) and EP2, EP4, EP6, EP8 (512-byte buffers at 0xF000, 0xF400, 0xF800, 0xFC00),
// each single-buffered here.
//
// OUT: the code arms an endpoint by writing its byte count (EP1OUTBC, or EPxBCL; the SKIP bit
// changes nothing here); the next packet from the host then lands in the buffer, the count
// registers give its length, and the endpoint is not armed again until the code says so.
// IN: the code fills the buffer and writes the length to EP1INBC, or EPxBCH then EPxBCL, which
// commits the packet; the next IN from the host takes it. EP1OUTCS/EP1INCS show BUSY while the
// buffer is the USB core's; EPxCS show EMPTY and FULL. A STALL bit the code sets stalls the
// host's transfers until it clears it. EP2..EP8 take their direction from EPxCFG's DIR bit (after
// reset EP2 and EP4 take the host's OUT packets, EP6 and EP8 give its IN packets); EPxCFG's type,
// size and buffering, GPIF and the slave FIFOs are not modelled, so an IN that only GPIF or a FIFO
// would fill NAKs.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace qm520emu::chip {

class BulkEndpoints {
 public:
  BulkEndpoints() { Reset(); }
  void Reset();

  static bool Owns(std::uint16_t address);
  std::uint8_t Read(std::uint16_t address) const;
  void Write(std::uint16_t address, std::uint8_t value);

  // The host's side, by endpoint address (0x01, 0x81, 0x02, 0x86, ...). Nothing: not now
  // (the endpoint NAKs), an unknown endpoint included.
  enum class HostResult { Taken, Nak, Stall };
  // One packet of at most the endpoint's size.
  HostResult HostOut(std::uint8_t endpoint, const std::vector<std::uint8_t>& packet);
  HostResult HostIn(std::uint8_t endpoint, std::vector<std::uint8_t>& packet);
  static std::size_t PacketSize(std::uint8_t endpoint);
  // The EPIRQ bits of the packets that went to or came from the host since the last call: EP1
  // IN 0x04, EP1 OUT 0x08, EP2 0x10, EP4 0x20, EP6 0x40, EP8 0x80.
  std::uint8_t TakeInterrupts();
  static bool Exists(std::uint8_t endpoint);

 private:
  struct Endpoint {
    std::uint16_t buffer = 0;
    std::size_t size = 0;
    bool in = false;
    bool armed = false;      // OUT: waiting for a packet; IN: a packet committed
    bool hasPacket = false;  // OUT: a packet for the code
    std::uint16_t count = 0;  // the packet's length
    std::uint8_t countHigh = 0;
    bool stall = false;
  };
  static int Index(std::uint8_t endpoint);  // 0 EP1 OUT, 1 EP1 IN, 2.. EP2, EP4, EP6, EP8
  Endpoint& At(int index) { return endpoints_[static_cast<std::size_t>(index)]; }

  std::array<Endpoint, 6> endpoints_{};
  std::uint8_t interrupts_ = 0;
  std::array<std::uint8_t, 4> config_{};  // EP2CFG..EP8CFG as the code wrote them
  std::vector<std::uint8_t> memory_;  // 0xE780..0xE7FF and 0xF000..0xFFFF
};

}  // namespace qm520emu::chip
