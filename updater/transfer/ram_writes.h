// How qm520's RAM load shapes its 0xA0 writes: consecutive HEX records whose bytes touch are
// joined into one write, as fxload does, so an 8 KiB helper goes in a handful of requests rather
// than one per record. Pure: no file, no device.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/win32/win32.h"

// The largest write: what Linux's usbfs takes in one control transfer.
constexpr std::uint32_t kRamWriteLimit = 4096;
// The FX2's code and data RAM ends here; above it, up to kChipRamGapEnd, the chip has nothing.
// No write reaches from one of these regions into another.
constexpr std::uint32_t kChipRamGapStart = 0x4000;
constexpr std::uint32_t kChipRamGapEnd = 0xE000;

// One 0xA0 write: its first address, its bytes, and how many of the file's records ended in it
// (a record split across writes counts in the write that holds its last byte).
struct RamWrite {
  WORD address = 0;
  std::vector<BYTE> data;
  int records = 0;
};

// Collects records in file order and hands on each write as soon as it is complete. A write never
// holds more than kRamWriteLimit bytes nor crosses 0x4000 or 0xE000, and a byte for CPUCS
// (0xE600) is always a one-byte write of its own, in its place in the file's order. A record
// without data bytes sends nothing; it counts in the next write (or at Finish).
class RamWriteMerger {
 public:
  using Sink = std::function<void(const RamWrite&)>;
  explicit RamWriteMerger(Sink sink) : sink_(std::move(sink)) {}

  void Add(WORD address, const BYTE* data, std::size_t length);
  // Sends what is still collected; the records without data bytes left over count in a last
  // write without bytes, which the sink may skip.
  void Finish();

 private:
  void Flush();
  void Send(RamWrite write);

  Sink sink_;
  RamWrite pending_;
  std::uint32_t end_ = 0;  // the address after pending_'s last byte
  int uncounted_ = 0;      // records that ended in no write yet
};
