// The core's state, its SFR block and the step loop. The instruction groups, interrupts and
// timers live in files of their own.
#include "emulator/chip/core/cpu8051.h"

#include <algorithm>

namespace qm520emu::chip {
namespace {

// Step indexes kGroups by opcode and switches on the result. Its default case serves kBranch.
enum Group : std::uint8_t { kArithmetic, kLogic, kMove, kBranch };

// The order of the tests matters, as the later ranges overlap opcodes that earlier ones have
// taken: 0x73 (JMP @A+DPTR) is caught here as a branch, and what no test claims, such as 0x93
// (MOVC), ends up as a move.
constexpr Group GroupOf(unsigned op) {
  const unsigned low = op & 0x0F, high = op >> 4;
  // A low nibble of 1 is AJMP or ACALL whatever the high nibble, since those bits carry part of
  // the target address.
  if (low == 0x01 || op == 0x00 || op == 0x02 || op == 0x12 || op == 0x22 || op == 0x32 ||
      (low == 0x00 && high >= 0x1 && high <= 0x8) || op == 0x73 || op == 0xA5 ||
      (op >= 0xB4 && op <= 0xBF) || op == 0xD5 || (op >= 0xD8 && op <= 0xDF)) {
    return kBranch;
  }
  if ((high <= 0x3 && low >= 0x04) || (high == 0x1 && low >= 0x4) || (high == 0x9 && low >= 0x4) ||
      op == 0xA3 || op == 0xA4 || op == 0x84 || op == 0xD4) {
    return kArithmetic;
  }
  if ((high <= 0x3 && low == 0x03) || (high >= 0x4 && high <= 0x6 && low >= 0x02) || op == 0x72 ||
      op == 0x82 || op == 0xA0 || op == 0xB0 || op == 0xA2 || op == 0x92 || op == 0xB2 ||
      op == 0xB3 || op == 0xC2 || op == 0xC3 || op == 0xD2 || op == 0xD3 || op == 0xC4 ||
      op == 0xE4 || op == 0xF4) {
    return kLogic;
  }
  return kMove;
}

constexpr std::array<Group, 256> MakeGroups() {
  std::array<Group, 256> groups{};
  for (unsigned op = 0; op < 256; ++op) groups[op] = GroupOf(op);
  return groups;
}
// Built at compile time, so picking a group costs one table lookup per instruction.
constexpr auto kGroups = MakeGroups();
static_assert(kGroups[0x80] == kBranch && kGroups[0x90] == kMove && kGroups[0x84] == kArithmetic);
static_assert(kGroups[0x40] == kBranch && kGroups[0x42] == kLogic && kGroups[0xE4] == kLogic);
static_assert(kGroups[0x05] == kArithmetic && kGroups[0x03] == kLogic && kGroups[0xC0] == kMove);

// The SFRs the core keeps; the rest go to the bus.
constexpr std::array<bool, 128> MakeOwned() {
  std::array<bool, 128> owned{};
  for (std::uint8_t address :
       {sfr::kIoa, sfr::kSp, sfr::kDpl0, sfr::kDph0, sfr::kDpl1, sfr::kDph1, sfr::kDps, sfr::kPcon,
        sfr::kTcon, sfr::kTmod, sfr::kTl0, sfr::kTl1, sfr::kTh0, sfr::kTh1, sfr::kCkcon, sfr::kIob,
        sfr::kExif, sfr::kMpage, sfr::kScon0, sfr::kSbuf0, sfr::kAutoptrh1, sfr::kAutoptrl1,
        sfr::kAutoptrh2, sfr::kAutoptrl2, sfr::kIoc, sfr::kInt2clr, sfr::kInt4clr, sfr::kIe,
        sfr::kAutoptrsetup, sfr::kIod, sfr::kIoe, sfr::kOea, sfr::kOeb, sfr::kOec, sfr::kOed,
        sfr::kOee, sfr::kIp, sfr::kScon1, sfr::kSbuf1, sfr::kT2con, sfr::kRcap2l, sfr::kRcap2h,
        sfr::kTl2, sfr::kTh2, sfr::kPsw, sfr::kEicon, sfr::kAcc, sfr::kEie, sfr::kB, sfr::kEip}) {
    // The table starts at 0x80, so ACC (0xE0) is entry 0x60. An address left out of the list stays
    // false and its accesses go to the bus.
    owned[address - 0x80] = true;
  }
  return owned;
}
constexpr auto kOwned = MakeOwned();

}  // namespace

Cpu8051::Cpu8051(ChipBus& bus) : bus_(bus) { Reset(); }

void Cpu8051::Reset() {
  sfr_.fill(0);
  // Reset values from the manual's register summary (unused bits that read as 1 included).
  sfr_[sfr::kSp - 0x80] = 0x07;
  sfr_[sfr::kPcon - 0x80] = 0x30;
  sfr_[sfr::kCkcon - 0x80] = 0x01;
  sfr_[sfr::kExif - 0x80] = 0x08;
  sfr_[sfr::kAutoptrsetup - 0x80] = 0x06;
  sfr_[sfr::kIp - 0x80] = 0x80;
  sfr_[sfr::kEicon - 0x80] = 0x40;
  sfr_[sfr::kEie - 0x80] = 0xE0;
  sfr_[sfr::kEip - 0x80] = 0xE0;
  pc_ = 0;
  in_service_ = 0;
  interrupt_check_ = false;
  hold_interrupts_ = false;
  in_idle_loop_ = false;
  timer_phase_.fill(0);
  // Comes after the SFRs have their reset values, because the timer state is derived from them.
  UpdateTimerState();
}

// The range test must come first: an address below 0x80 would index before the table.
bool Cpu8051::OwnsSfr(std::uint8_t address) { return address >= 0x80 && kOwned[address - 0x80]; }

// Parity is worked out from ACC on each read and the stored P bit is ignored, so instructions may
// change ACC without touching PSW. ACC 0x07 has three ones and gives P = 1; 0x03 gives 0. The
// address must be 0x80 or above.
std::uint8_t Cpu8051::Sfr(std::uint8_t address) const {
  const std::uint8_t value = sfr_[address - 0x80];
  if (address != sfr::kPsw) return value;
  const bool odd = __builtin_parity(sfr_[sfr::kAcc - 0x80]) != 0;
  return static_cast<std::uint8_t>((value & ~sfr::kParity) | (odd ? sfr::kParity : 0));
}

std::uint8_t Cpu8051::ReadSfr(std::uint8_t address) {
  return kOwned[address - 0x80] ? Sfr(address) : bus_.ReadSfr(address);
}

void Cpu8051::WriteSfr(std::uint8_t address, std::uint8_t value) {
  if (kOwned[address - 0x80]) {
    WriteOwnSfr(address, value);
  } else {
    bus_.WriteSfr(address, value);
  }
}

// Stores the value and does what the write sets off. Registers the core acts on ask for an
// interrupt check, which Step carries out before its next instruction; PCON needs none, as Step
// and Run look at its IDLE bit each time.
void Cpu8051::WriteOwnSfr(std::uint8_t address, std::uint8_t value) {
  std::uint8_t& slot = sfr_[address - 0x80];
  switch (address) {
    case sfr::kDps:
      // Just the pointer select bit is kept; Dptr and SetDptr choose their register pair by it.
      slot = value & 0x01;
      return;
    case sfr::kInt2clr:
    case sfr::kInt4clr:
      // The core's half: EXIF's flag. The chip's half (the request INT2IVEC or INT4IVEC names)
      // follows, so that a request still pending there can set the flag again.
      sfr_[sfr::kExif - 0x80] &= static_cast<std::uint8_t>(address == sfr::kInt2clr ? ~sfr::kUsbint : ~sfr::kIe4);
      bus_.WriteSfr(address, value);
      return;
    case sfr::kSbuf0:
    case sfr::kSbuf1:
      // Sent at once; the receive side never gets a byte.
      slot = value;
      sfr_[(address == sfr::kSbuf0 ? sfr::kScon0 : sfr::kScon1) - 0x80] |= sfr::kTi;
      interrupt_check_ = true;
      return;
    case sfr::kIe:
    case sfr::kIp:
    case sfr::kEie:
    case sfr::kEip:
      slot = value;
      interrupt_check_ = true;
      // Step clears this hold and runs one more instruction before it looks for an interrupt.
      // interrupt_check_ stays set meanwhile, so the request is only delayed, not lost.
      hold_interrupts_ = true;
      return;
    case sfr::kExif:
    case sfr::kEicon:
    case sfr::kScon0:
    case sfr::kScon1:
      slot = value;
      interrupt_check_ = true;
      return;
    case sfr::kTcon:
    case sfr::kTmod:
    case sfr::kT2con:
    case sfr::kCkcon:
      slot = value;
      // TCON holds interrupt flags as well as the timers' run bits, so a write may both make an
      // interrupt due and start or stop a timer.
      interrupt_check_ = true;
      UpdateTimerState();
      return;
    default:
      slot = value;
      return;
  }
}

// Bits below 0x80 lie in internal RAM bytes 0x20..0x2F: bit 0x7F is bit 7 of 0x2F. Above that, the
// address with its low three bits cleared is the SFR: 0xE3 is bit 3 of ACC (0xE0).
bool Cpu8051::ReadBit(std::uint8_t bit) {
  const std::uint8_t mask = static_cast<std::uint8_t>(1u << (bit & 7));
  if (bit < 0x80) return (iram_[0x20 + (bit >> 3)] & mask) != 0;
  return (ReadSfr(bit & 0xF8) & mask) != 0;
}

void Cpu8051::WriteBit(std::uint8_t bit, bool on) {
  const std::uint8_t mask = static_cast<std::uint8_t>(1u << (bit & 7));
  if (bit < 0x80) {
    std::uint8_t& byte = iram_[0x20 + (bit >> 3)];
    byte = static_cast<std::uint8_t>(on ? byte | mask : byte & ~mask);
    return;
  }
  const std::uint8_t address = bit & 0xF8;
  const std::uint8_t byte = ReadSfr(address);
  // The whole byte goes back through WriteSfr, so setting a single bit of IE brings the same check
  // and hold as a direct write.
  WriteSfr(address, static_cast<std::uint8_t>(on ? byte | mask : byte & ~mask));
}

std::uint16_t Cpu8051::Dptr() {
  const unsigned low = (sfr_[sfr::kDps - 0x80] & 1) ? sfr::kDpl1 : sfr::kDpl0;
  // Relies on DPH following DPL directly in both pairs.
  return static_cast<std::uint16_t>(sfr_[low + 1 - 0x80] << 8 | sfr_[low - 0x80]);
}

void Cpu8051::SetDptr(std::uint16_t value) {
  const unsigned low = (sfr_[sfr::kDps - 0x80] & 1) ? sfr::kDpl1 : sfr::kDpl0;
  sfr_[low - 0x80] = static_cast<std::uint8_t>(value);
  sfr_[low + 1 - 0x80] = static_cast<std::uint8_t>(value >> 8);
}

// XAUTODAT1/2 read and write through their autopointer, which then moves on if AUTOPTRSETUP
// says so.
std::uint8_t Cpu8051::ReadXdata(std::uint16_t address) {
  const std::uint8_t setup = sfr_[sfr::kAutoptrsetup - 0x80];
  if ((address == kXautodat1 || address == kXautodat2) && (setup & sfr::kAptren)) {
    const bool second = address == kXautodat2;
    std::uint8_t* high = &sfr_[(second ? sfr::kAutoptrh2 : sfr::kAutoptrh1) - 0x80];
    const std::uint16_t pointer = static_cast<std::uint16_t>(high[0] << 8 | high[1]);
    // Goes to the bus and not back through this method, so a pointer that itself holds 0xE67B or
    // 0xE67C does not recurse. The pointer wraps from 0xFFFF to 0x0000.
    const std::uint8_t value = bus_.ReadXdata(pointer);
    if (setup & (second ? sfr::kAptr2inc : sfr::kAptr1inc)) {
      const std::uint16_t next = static_cast<std::uint16_t>(pointer + 1);
      high[0] = static_cast<std::uint8_t>(next >> 8);
      high[1] = static_cast<std::uint8_t>(next);
    }
    return value;
  }
  return bus_.ReadXdata(address);
}

void Cpu8051::WriteXdata(std::uint16_t address, std::uint8_t value) {
  const std::uint8_t setup = sfr_[sfr::kAutoptrsetup - 0x80];
  if ((address == kXautodat1 || address == kXautodat2) && (setup & sfr::kAptren)) {
    const bool second = address == kXautodat2;
    std::uint8_t* high = &sfr_[(second ? sfr::kAutoptrh2 : sfr::kAutoptrh1) - 0x80];
    const std::uint16_t pointer = static_cast<std::uint16_t>(high[0] << 8 | high[1]);
    bus_.WriteXdata(pointer, value);
    if (setup & (second ? sfr::kAptr2inc : sfr::kAptr1inc)) {
      const std::uint16_t next = static_cast<std::uint16_t>(pointer + 1);
      high[0] = static_cast<std::uint8_t>(next >> 8);
      high[1] = static_cast<std::uint8_t>(next);
    }
    return;
  }
  bus_.WriteXdata(address, value);
}

// Interrupts are looked at before IDLE, so that a request can end the idling. Timers tick after
// the instruction, which therefore sees their values from before it ran.
std::uint32_t Cpu8051::Step() {
  if (interrupt_check_) {
    if (hold_interrupts_) {
      hold_interrupts_ = false;
    } else if (TakeInterrupt()) {
      cycles_ += 4;
      if (timers_running_) TickTimers(4);
      return 4;
    }
  }
  if (sfr_[sfr::kPcon - 0x80] & sfr::kIdle) {
    cycles_ += 1;
    if (timers_running_) TickTimers(1);
    return 1;
  }
  // Cleared before each instruction, so that the flag can only speak of the one run last.
  in_idle_loop_ = false;
  const std::uint8_t op = Fetch();
  std::uint32_t cycles;
  switch (kGroups[op]) {
    case kArithmetic: cycles = ExecuteArithmetic(op); break;
    case kLogic: cycles = ExecuteLogic(op); break;
    case kMove: cycles = ExecuteMove(op); break;
    default: cycles = ExecuteBranch(op); break;
  }
  cycles_ += cycles;
  if (timers_running_) TickTimers(cycles);
  return cycles;
}

bool Cpu8051::Idling() const {
  return in_idle_loop_ || (sfr_[sfr::kPcon - 0x80] & sfr::kIdle) != 0;
}

bool Cpu8051::WaitingForInterrupt() const {
  return Idling() && !timers_running_ && !InterruptPending();
}

// The result can exceed the budget, as an instruction is never cut short: with 9 of 10 cycles
// used, a four-cycle instruction makes it return 13. The caller must account for the returned
// number.
std::uint64_t Cpu8051::Run(std::uint64_t max_cycles) {
  std::uint64_t used = 0;
  while (used < max_cycles) {
    if (Idling() && !(interrupt_check_ && InterruptPending())) {
      std::uint64_t skip = max_cycles - used;
      // With 800 cycles left and a timer event in 300, 300 are skipped and the loop looks again
      // for an interrupt. The lower bound of 1 keeps the loop moving if the event is due at once.
      if (timers_running_) skip = std::clamp<std::uint64_t>(CyclesToTimerEvent(), 1, skip);
      cycles_ += skip;
      if (timers_running_) TickTimers(skip);
      used += skip;
      continue;
    }
    used += Step();
  }
  return used;
}

void Cpu8051::SetClockHz(std::uint32_t hz) {
  // Zero is refused because ElapsedPicoseconds divides by the clock.
  if (hz == 0 || hz == clock_hz_) return;
  // Must be taken before the other two fields change: the cycles so far have to be converted at
  // the clock that ran them.
  picoseconds_at_clock_change_ = ElapsedPicoseconds();
  cycles_at_clock_change_ = cycles_;
  clock_hz_ = hz;
}

std::uint64_t Cpu8051::ElapsedPicoseconds() const {
  // clocks * 10^12 / hz without overflowing: whole seconds, then the rest in two steps of 10^6.
  const std::uint64_t clocks = (cycles_ - cycles_at_clock_change_) * 4;
  // At 12 MHz, 3,000,001 cycles are 12,000,004 clocks: one whole second and 4 clocks over. Those
  // give rest = 4,000,000, no whole microsecond, and 333,333 ps from the last term.
  const std::uint64_t rest = (clocks % clock_hz_) * 1'000'000;
  return picoseconds_at_clock_change_ + clocks / clock_hz_ * 1'000'000'000'000 +
         rest / clock_hz_ * 1'000'000 + rest % clock_hz_ * 1'000'000 / clock_hz_;
}

}  // namespace qm520emu::chip
