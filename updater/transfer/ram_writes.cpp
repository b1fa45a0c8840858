#include "updater/transfer/ram_writes.h"

#include "updater/transfer/device_requests.h"

namespace {

// Where the region that holds address ends: no write goes past it.
std::uint32_t RegionEnd(std::uint32_t address) {
  if (address < kChipRamGapStart) return kChipRamGapStart;
  if (address < kChipRamGapEnd) return kChipRamGapEnd;
  if (address < kCpucsRegister) return kCpucsRegister;
  if (address == kCpucsRegister) return kCpucsRegister + 1;
  return 0x10000;
}

}  // namespace

void RamWriteMerger::Add(WORD address, const BYTE* data, std::size_t length) {
  std::uint32_t at = address;
  for (std::size_t i = 0; i < length; ++i, ++at) {
    at &= 0xFFFF;  // a record that runs past 0xFFFF goes on at 0, as the chip's address does
    const bool joins = !pending_.data.empty() && at == end_ && at < RegionEnd(pending_.address) &&
                       pending_.data.size() < kRamWriteLimit && pending_.address != kCpucsRegister;
    if (!joins) {
      Flush();
      pending_.address = static_cast<WORD>(at);
    }
    pending_.data.push_back(data[i]);
    end_ = at + 1;
  }
  ++uncounted_;
  if (length == 0) return;
  // The record ended in the pending write; a CPUCS byte goes at once, so nothing follows it.
  pending_.records += uncounted_;
  uncounted_ = 0;
  if (pending_.address == kCpucsRegister) Flush();
}

void RamWriteMerger::Finish() {
  Flush();
  if (uncounted_ > 0) {
    RamWrite empty;
    empty.records = uncounted_;
    uncounted_ = 0;
    Send(std::move(empty));
  }
}

void RamWriteMerger::Flush() {
  if (pending_.data.empty()) return;
  RamWrite write = std::move(pending_);
  pending_ = RamWrite{};
  Send(std::move(write));
}

void RamWriteMerger::Send(RamWrite write) { sink_(write); }
