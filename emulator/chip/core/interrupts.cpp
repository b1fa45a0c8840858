// The FX2's thirteen interrupt sources, two priority levels (IP, EIP), natural order within a
// level as the manual's interrupt table gives it, and the requests peripherals raise.
#include <array>

#include "emulator/chip/core/cpu8051.h"

namespace qm520emu::chip {
namespace {

struct Source {
  std::uint16_t vector;
  std::uint8_t flag_sfr, flag_bits;      // pending when any of these is set
  std::uint8_t enable_sfr, enable_bit;
  std::uint8_t priority_sfr, priority_bit;  // 0: no priority bit, always low
  std::uint8_t cleared_on_entry;           // TCON flags the hardware clears when it vectors
};

constexpr std::array<Source, 13> kSources{{
    {0x33, sfr::kEicon, sfr::kResi, sfr::kEicon, sfr::kEresi, 0, 0, 0},
    {0x03, sfr::kTcon, sfr::kIe0, sfr::kIe, 0x01, sfr::kIp, 0x01, sfr::kIe0},
    {0x0B, sfr::kTcon, sfr::kTf0, sfr::kIe, 0x02, sfr::kIp, 0x02, sfr::kTf0},
    {0x13, sfr::kTcon, sfr::kIe1, sfr::kIe, 0x04, sfr::kIp, 0x04, sfr::kIe1},
    {0x1B, sfr::kTcon, sfr::kTf1, sfr::kIe, 0x08, sfr::kIp, 0x08, sfr::kTf1},
    {0x23, sfr::kScon0, sfr::kTi | sfr::kRi, sfr::kIe, 0x10, sfr::kIp, 0x10, 0},
    {0x2B, sfr::kT2con, sfr::kTf2 | sfr::kExf2, sfr::kIe, 0x20, sfr::kIp, 0x20, 0},
    {0x3B, sfr::kScon1, sfr::kTi | sfr::kRi, sfr::kIe, 0x40, sfr::kIp, 0x40, 0},
    {0x43, sfr::kExif, sfr::kUsbint, sfr::kEie, 0x01, sfr::kEip, 0x01, 0},
    {0x4B, sfr::kExif, sfr::kI2cint, sfr::kEie, 0x02, sfr::kEip, 0x02, 0},
    {0x53, sfr::kExif, sfr::kIe4, sfr::kEie, 0x04, sfr::kEip, 0x04, 0},
    {0x5B, sfr::kExif, sfr::kIe5, sfr::kEie, 0x08, sfr::kEip, 0x08, 0},
    {0x63, sfr::kEicon, sfr::kInt6, sfr::kEie, 0x10, sfr::kEip, 0x10, 0},
}};

constexpr std::uint8_t kEa = 0x80;

}  // namespace

// The source to take now, if any: enabled, pending, and of a level above the one in service.
static const Source* Best(const std::array<std::uint8_t, 128>& sfr, std::uint8_t in_service) {
  if (!(sfr[sfr::kIe - 0x80] & kEa)) return nullptr;
  const unsigned level_in_service = (in_service & 2) ? 2 : (in_service & 1) ? 1 : 0;
  const Source* best = nullptr;
  unsigned best_level = level_in_service;
  for (const Source& source : kSources) {
    if (!(sfr[source.flag_sfr - 0x80] & source.flag_bits)) continue;
    if (!(sfr[source.enable_sfr - 0x80] & source.enable_bit)) continue;
    const bool high = source.priority_sfr && (sfr[source.priority_sfr - 0x80] & source.priority_bit);
    const unsigned level = high ? 2 : 1;
    if (level > best_level) {
      best = &source;
      best_level = level;
    }
  }
  return best;
}

bool Cpu8051::InterruptPending() const { return Best(sfr_, in_service_) != nullptr; }

bool Cpu8051::TakeInterrupt() {
  const Source* source = Best(sfr_, in_service_);
  if (source == nullptr) {
    interrupt_check_ = false;
    return false;
  }
  const bool high = source->priority_sfr && (sfr_[source->priority_sfr - 0x80] & source->priority_bit);
  in_service_ |= high ? 2 : 1;
  sfr_[source->flag_sfr - 0x80] &= static_cast<std::uint8_t>(~source->cleared_on_entry);
  sfr_[sfr::kPcon - 0x80] &= static_cast<std::uint8_t>(~sfr::kIdle);
  in_idle_loop_ = false;
  Push(static_cast<std::uint8_t>(pc_));
  Push(static_cast<std::uint8_t>(pc_ >> 8));
  pc_ = source->vector;
  return true;
}

void Cpu8051::ReturnFromInterrupt() {
  in_service_ &= (in_service_ & 2) ? 1 : 0;
  interrupt_check_ = true;
  hold_interrupts_ = true;
}

void Cpu8051::RaiseInterrupt(InterruptRequest request) {
  switch (request) {
    case InterruptRequest::kExternal0: sfr_[sfr::kTcon - 0x80] |= sfr::kIe0; break;
    case InterruptRequest::kExternal1: sfr_[sfr::kTcon - 0x80] |= sfr::kIe1; break;
    case InterruptRequest::kUsb: sfr_[sfr::kExif - 0x80] |= sfr::kUsbint; break;
    case InterruptRequest::kI2c: sfr_[sfr::kExif - 0x80] |= sfr::kI2cint; break;
    case InterruptRequest::kExternal4: sfr_[sfr::kExif - 0x80] |= sfr::kIe4; break;
    case InterruptRequest::kExternal5: sfr_[sfr::kExif - 0x80] |= sfr::kIe5; break;
    case InterruptRequest::kResume: sfr_[sfr::kEicon - 0x80] |= sfr::kResi; break;
  }
  interrupt_check_ = true;
}

}  // namespace qm520emu::chip
