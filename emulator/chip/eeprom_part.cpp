#include "emulator/chip/eeprom_part.h"

#include <algorithm>

namespace qm520emu::chip {

namespace {

constexpr std::size_t kPartSize = 0x10000;

std::uint64_t SplitMix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

}  // namespace

TornByte SeededTornBytes(std::uint64_t seed) {
  return [seed](std::uint16_t address, std::uint8_t, std::uint8_t) {
    return static_cast<std::uint8_t>(SplitMix(SplitMix(seed) ^ address));
  };
}

EepromPart::EepromPart(std::vector<std::uint8_t>& storage, EepromPartConfig config)
    : storage_(storage), config_(config) {
  if (config_.pageSize == 0 || (config_.pageSize & (config_.pageSize - 1)) != 0 || config_.pageSize > kPartSize)
    config_.pageSize = 128;  // pages are a power of two on every 24-series part
  storage_.resize(kPartSize, 0xFF);
}

void EepromPart::SetConnected(bool connected) {
  connected_ = connected;
  if (!connected_)
    phase_ = Phase::Idle;
}

std::uint16_t EepromPart::PageBase(std::uint16_t address) const {
  return static_cast<std::uint16_t>(address & ~(config_.pageSize - 1));
}

bool EepromPart::Start(bool read) {
  // A repeated start ends a write that had data without programming it, as on the part: only a
  // stop starts the write cycle.
  pageBuffer_.clear();
  if (storage_.size() < kPartSize)
    storage_.resize(kPartSize, 0xFF);  // the owner replaced the content with a shorter one
  if (!connected_ || poweredOff_ || InWriteCycle()) {
    phase_ = Phase::Idle;
    return false;
  }
  phase_ = read ? Phase::Reading : Phase::AddressHigh;
  if (!read) {
    transactionStep_ = writeSteps_ + 1;
    if (Step()) return false;
  }
  return true;
}

bool EepromPart::WriteByte(std::uint8_t byte) {
  switch (phase_) {
    case Phase::AddressHigh:
      counter_ = static_cast<std::uint16_t>(byte << 8 | (counter_ & 0xFF));
      phase_ = Phase::AddressLow;
      return !Step();
    case Phase::AddressLow:
      counter_ = static_cast<std::uint16_t>((counter_ & 0xFF00) | byte);
      transactionAddress_ = counter_;
      phase_ = Phase::Data;
      return !Step();
    case Phase::Data: {
      // One entry per page offset: a byte sent again at an offset replaces the earlier one.
      const auto existing = std::find_if(pageBuffer_.begin(), pageBuffer_.end(),
                                         [&](const Latched& l) { return l.address == counter_; });
      if (existing != pageBuffer_.end())
        existing->byte = byte;
      else
        pageBuffer_.push_back({counter_, byte});
      const auto offset = static_cast<std::uint16_t>((counter_ + 1) & (config_.pageSize - 1));
      counter_ = static_cast<std::uint16_t>(PageBase(counter_) | offset);
      return !Step();
    }
    case Phase::Idle:
    case Phase::Reading:
      return false;
  }
  return false;
}

std::uint8_t EepromPart::ReadByte(bool masterAck) {
  if (phase_ != Phase::Reading || poweredOff_)
    return 0xFF;
  const std::uint8_t byte = storage_[counter_];
  counter_ = static_cast<std::uint16_t>(counter_ + 1);  // wraps from the last byte to the first
  if (!masterAck)
    phase_ = Phase::Idle;  // the master's NAK ends the read: the part lets SDA go until a start
  return byte;
}

void EepromPart::Stop() {
  if (phase_ == Phase::Data && !pageBuffer_.empty())
    StartWriteCycle();
  pageBuffer_.clear();
  phase_ = Phase::Idle;
}

void EepromPart::StartWriteCycle() {
  programming_ = pageBuffer_;
  ++writeCycles_;
  pageWrites_.push_back({transactionStep_, transactionAddress_, pageBuffer_.size()});
  if (pageWrites_.size() > kPageWriteLog)
    pageWrites_.pop_front();
  // Under way for a moment even when the cycle takes no time, so that a cut here tears it.
  writeCycleLeft_ = config_.writeCycle.count() > 0 ? config_.writeCycle : Picoseconds{1};
  if (Step())
    return;
  if (config_.writeCycle.count() <= 0)
    FinishWriteCycle();
}

bool EepromPart::Step() {
  ++writeSteps_;
  if (!plannedCut_ || --plannedCut_->stepsLeft > 0)
    return false;
  const PlannedCut cut = std::move(*plannedCut_);
  plannedCut_.reset();
  CutPower(cut.torn, cut.glitchedStop);
  poweredOff_ = true;
  return true;
}

void EepromPart::PlanCut(std::uint64_t steps, TornByte torn, bool glitchedStop) {
  plannedCut_ = PlannedCut{steps > 0 ? steps : 1, std::move(torn), glitchedStop};
}

void EepromPart::FinishWriteCycle() {
  for (const Latched& l : programming_)
    storage_[l.address] = l.byte;
  programming_.clear();
  writeCycleLeft_ = Picoseconds{0};
}

void EepromPart::Advance(Picoseconds elapsed) {
  if (!InWriteCycle())
    return;
  writeCycleLeft_ -= elapsed;
  if (writeCycleLeft_.count() <= 0)
    FinishWriteCycle();
}

std::size_t EepromPart::CutPower(const TornByte& torn, bool glitchedStop) {
  std::size_t tornBytes = 0;
  if (glitchedStop && phase_ == Phase::Data && !pageBuffer_.empty() && !InWriteCycle()) {
    programming_ = pageBuffer_;
    writeCycleLeft_ = config_.writeCycle.count() > 0 ? config_.writeCycle : Picoseconds{1};
  }
  if (InWriteCycle()) {
    for (const Latched& l : programming_)
      storage_[l.address] = torn(l.address, storage_[l.address], l.byte);
    tornBytes = programming_.size();
  }
  programming_.clear();
  pageBuffer_.clear();
  writeCycleLeft_ = Picoseconds{0};
  phase_ = Phase::Idle;
  counter_ = 0;
  return tornBytes;
}

}  // namespace qm520emu::chip
