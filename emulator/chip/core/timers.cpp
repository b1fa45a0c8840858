// Timers 0, 1 and 2 counting CLKOUT/12 (every third cycle) or CLKOUT/4 (every cycle) as CKCON
// selects, advanced by whole instructions or by a skipped stretch of idle time at once.
#include <limits>

#include "emulator/chip/core/cpu8051.h"

namespace qm520emu::chip {
namespace {

constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

// Adds counts to a counter of `bits` bits that reloads `reload` on overflow; returns the
// overflows.
std::uint64_t Count(std::uint32_t& value, unsigned bits, std::uint32_t reload, std::uint64_t counts) {
  const std::uint64_t top = std::uint64_t{1} << bits;
  const std::uint64_t sum = value + counts;
  if (sum < top) {
    value = static_cast<std::uint32_t>(sum);
    return 0;
  }
  const std::uint64_t period = top - reload;
  const std::uint64_t beyond = sum - top;
  value = static_cast<std::uint32_t>(reload + beyond % period);
  return 1 + beyond / period;
}

std::uint64_t CountsToOverflow(std::uint32_t value, unsigned bits) {
  return (std::uint64_t{1} << bits) - value;
}

}  // namespace

bool Cpu8051::TimersRunning() const {
  const std::uint8_t tcon = sfr_[sfr::kTcon - 0x80], tmod = sfr_[sfr::kTmod - 0x80];
  const bool t0 = (tcon & sfr::kTr0) && !(tmod & 0x04);
  const bool th0 = (tmod & 0x03) == 3 && (tcon & sfr::kTr1);
  const bool t1 = (tcon & sfr::kTr1) && !(tmod & 0x40) && (tmod & 0x30) != 0x30;
  const bool t2 = (sfr_[sfr::kT2con - 0x80] & sfr::kTr2) && !(sfr_[sfr::kT2con - 0x80] & sfr::kCt2);
  return t0 || th0 || t1 || t2;
}

void Cpu8051::UpdateTimerState() { timers_running_ = TimersRunning(); }

void Cpu8051::TickTimers(std::uint64_t cycles) {
  const std::uint8_t tcon = S(sfr::kTcon), tmod = S(sfr::kTmod), ckcon = S(sfr::kCkcon);
  auto counts = [&](unsigned timer, std::uint8_t fast_bit) -> std::uint64_t {
    if (ckcon & fast_bit) return cycles;
    const std::uint64_t total = timer_phase_[timer] + cycles;
    timer_phase_[timer] = static_cast<std::uint8_t>(total % 3);
    return total / 3;
  };
  bool overflowed = false;
  const std::uint64_t n0 = counts(0, sfr::kT0m), n1 = counts(1, sfr::kT1m);
  const unsigned mode0 = tmod & 0x03, mode1 = (tmod >> 4) & 0x03;
  // Timer 0 and timer 1 share a shape: mode 0 13 bits, 1 16 bits, 2 8 bits reloaded from TH.
  auto run = [&](std::uint8_t tl, std::uint8_t th, unsigned mode, std::uint64_t n) -> std::uint64_t {
    std::uint32_t value;
    std::uint64_t overflows;
    if (mode == 2) {
      value = S(tl);
      overflows = Count(value, 8, S(th), n);
      S(tl) = static_cast<std::uint8_t>(value);
    } else if (mode == 1) {
      value = static_cast<std::uint32_t>(S(th) << 8 | S(tl));
      overflows = Count(value, 16, 0, n);
      S(tl) = static_cast<std::uint8_t>(value);
      S(th) = static_cast<std::uint8_t>(value >> 8);
    } else {
      value = static_cast<std::uint32_t>(S(th) << 5 | (S(tl) & 0x1F));
      overflows = Count(value, 13, 0, n);
      S(tl) = static_cast<std::uint8_t>((S(tl) & 0xE0) | (value & 0x1F));
      S(th) = static_cast<std::uint8_t>(value >> 5);
    }
    return overflows;
  };
  if ((tcon & sfr::kTr0) && !(tmod & 0x04)) {
    std::uint64_t overflows;
    if (mode0 == 3) {
      std::uint32_t value = S(sfr::kTl0);
      overflows = Count(value, 8, 0, n0);
      S(sfr::kTl0) = static_cast<std::uint8_t>(value);
    } else {
      overflows = run(sfr::kTl0, sfr::kTh0, mode0, n0);
    }
    if (overflows) S(sfr::kTcon) |= sfr::kTf0, overflowed = true;
  }
  if (mode0 == 3 && (tcon & sfr::kTr1)) {  // TH0 as a second 8-bit timer, on TR1 and TF1
    std::uint32_t value = S(sfr::kTh0);
    if (Count(value, 8, 0, n0)) S(sfr::kTcon) |= sfr::kTf1, overflowed = true;
    S(sfr::kTh0) = static_cast<std::uint8_t>(value);
  }
  if ((tcon & sfr::kTr1) && !(tmod & 0x40) && mode1 != 3) {
    // While timer 0 is in mode 3, timer 1 runs for the baud rate only: TF1 is TH0's.
    if (run(sfr::kTl1, sfr::kTh1, mode1, n1) && mode0 != 3) S(sfr::kTcon) |= sfr::kTf1, overflowed = true;
  }
  const std::uint8_t t2con = S(sfr::kT2con);
  if ((t2con & sfr::kTr2) && !(t2con & sfr::kCt2)) {
    const std::uint64_t n2 = counts(2, sfr::kT2m);
    std::uint32_t value = static_cast<std::uint32_t>(S(sfr::kTh2) << 8 | S(sfr::kTl2));
    const bool baud = t2con & (sfr::kRclk | sfr::kTclk);
    const bool reload = baud || !(t2con & sfr::kCpRl2);
    const std::uint32_t reload_value = reload ? static_cast<std::uint32_t>(S(sfr::kRcap2h) << 8 | S(sfr::kRcap2l)) : 0;
    if (Count(value, 16, reload_value, n2) && !baud) S(sfr::kT2con) |= sfr::kTf2, overflowed = true;
    S(sfr::kTl2) = static_cast<std::uint8_t>(value);
    S(sfr::kTh2) = static_cast<std::uint8_t>(value >> 8);
  }
  if (overflowed) interrupt_check_ = true;
}

std::uint64_t Cpu8051::CyclesToTimerEvent() const {
  const std::uint8_t tcon = S(sfr::kTcon), tmod = S(sfr::kTmod), ckcon = S(sfr::kCkcon);
  const unsigned mode0 = tmod & 0x03, mode1 = (tmod >> 4) & 0x03;
  auto to_cycles = [&](unsigned timer, std::uint8_t fast_bit, std::uint64_t counts) {
    if (ckcon & fast_bit) return counts;
    return counts * 3 - timer_phase_[timer];
  };
  auto counts_of = [&](std::uint8_t tl, std::uint8_t th, unsigned mode) {
    if (mode == 1) return CountsToOverflow(static_cast<std::uint32_t>(S(th) << 8 | S(tl)), 16);
    if (mode == 0) return CountsToOverflow(static_cast<std::uint32_t>(S(th) << 5 | (S(tl) & 0x1F)), 13);
    return CountsToOverflow(S(tl), 8);
  };
  std::uint64_t next = kNever;
  if ((tcon & sfr::kTr0) && !(tmod & 0x04)) next = std::min(next, to_cycles(0, sfr::kT0m, counts_of(sfr::kTl0, sfr::kTh0, mode0)));
  if (mode0 == 3 && (tcon & sfr::kTr1)) next = std::min(next, to_cycles(0, sfr::kT0m, CountsToOverflow(S(sfr::kTh0), 8)));
  if ((tcon & sfr::kTr1) && !(tmod & 0x40) && mode1 != 3 && mode0 != 3) {
    next = std::min(next, to_cycles(1, sfr::kT1m, counts_of(sfr::kTl1, sfr::kTh1, mode1)));
  }
  const std::uint8_t t2con = S(sfr::kT2con);
  if ((t2con & sfr::kTr2) && !(t2con & (sfr::kCt2 | sfr::kRclk | sfr::kTclk))) {
    next = std::min(next, to_cycles(2, sfr::kT2m, CountsToOverflow(static_cast<std::uint32_t>(S(sfr::kTh2) << 8 | S(sfr::kTl2)), 16)));
  }
  return next;
}

}  // namespace qm520emu::chip
