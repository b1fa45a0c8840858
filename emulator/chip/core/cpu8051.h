// The FX2's 8051 core: registers, internal RAM and its own SFRs as plain state, stepped over a
// ChipBus. No threads, no clocks of the host: Run(max_cycles) executes instructions until the
// budget is spent and says how many cycles it used; whoever owns the core paces it.
//
// Choices where the 8051's manuals leave room:
// - 0xA5 (reserved on the MCS-51) executes as a one-byte, one-cycle NOP.
// - Cycles are the FX2's (four clocks each; see instruction_cycles.cpp), with MOVX 2 cycles plus
//   the CKCON stretch.
// - The serial ports send at once: a write of SBUFx sets TIx; nothing is ever received.
// - Timers count CLKOUT/12 or CLKOUT/4 as CKCON selects; counter mode (C/T set) counts nothing,
//   as no pin is wired, and GATE sees its pin high.
#pragma once

#include <array>
#include <cstdint>

#include "emulator/chip/core/chip_bus.h"
#include "emulator/chip/core/sfr_map.h"

namespace qm520emu::chip {

class Cpu8051 final : public ChipCore {
 public:
  explicit Cpu8051(ChipBus& bus);

  // The state after a reset of the CPU (CPUCS.8051RES going from 1 to 0): PC 0, SP 7, SFRs at
  // their reset values. Internal RAM keeps its contents, as on the chip; cycles keep counting.
  void Reset();

  // Executes until at least max_cycles are used or fewer remain than the next instruction would
  // overrun by; returns the cycles used. While the code waits (PCON.IDLE, or `sjmp $` with no
  // interrupt that could be taken) the time is skipped instead: up to the next timer event, or
  // the whole budget when no timer runs.
  std::uint64_t Run(std::uint64_t max_cycles);

  // One instruction, or the entry into an interrupt; returns its cycles.
  std::uint32_t Step();

  // True while nothing but an interrupt request from outside (RaiseInterrupt) can change what
  // the code does: idle or in `sjmp $`, with no timer running. The owner may then sleep.
  bool WaitingForInterrupt() const;
  // Idle or in `sjmp $` (timers may still run).
  bool Idling() const;

  // ChipCore
  void RaiseInterrupt(InterruptRequest request) override;
  std::uint64_t Cycles() const override { return cycles_; }
  std::uint32_t ClockHz() const override { return clock_hz_; }
  void SetClockHz(std::uint32_t hz) override;
  std::uint64_t ElapsedPicoseconds() const override;

  // Inspection and set-up (tests, the chip's debugger).
  std::uint16_t Pc() const { return pc_; }
  void SetPc(std::uint16_t pc) { pc_ = pc; }
  std::array<std::uint8_t, 256>& InternalRam() { return iram_; }
  const std::array<std::uint8_t, 256>& InternalRam() const { return iram_; }
  // An SFR the core owns, as a direct read would give it (PSW with its parity bit).
  std::uint8_t Sfr(std::uint8_t address) const;
  void SetSfr(std::uint8_t address, std::uint8_t value) { WriteOwnSfr(address, value); }
  static bool OwnsSfr(std::uint8_t address);

 private:
  // Operand access (the instruction groups use these).
  std::uint8_t Fetch() { return bus_.FetchCode(pc_++); }
  std::uint16_t Fetch16() {
    std::uint16_t high = Fetch();
    return static_cast<std::uint16_t>(high << 8 | Fetch());
  }
  std::uint8_t& S(std::uint8_t address) { return sfr_[address - 0x80]; }
  std::uint8_t S(std::uint8_t address) const { return sfr_[address - 0x80]; }
  std::uint8_t& Acc() { return sfr_[sfr::kAcc - 0x80]; }
  std::uint8_t& Psw() { return sfr_[sfr::kPsw - 0x80]; }
  std::uint8_t& Reg(unsigned n) { return iram_[(Psw() & sfr::kBankBits) + n]; }
  std::uint8_t& Indirect(unsigned i) { return iram_[Reg(i)]; }
  bool Carry() { return (Psw() & sfr::kCy) != 0; }
  void SetCarry(bool on) { Psw() = static_cast<std::uint8_t>(on ? Psw() | sfr::kCy : Psw() & ~sfr::kCy); }
  std::uint8_t ReadDirect(std::uint8_t address) { return address < 0x80 ? iram_[address] : ReadSfr(address); }
  void WriteDirect(std::uint8_t address, std::uint8_t value) {
    if (address < 0x80) iram_[address] = value; else WriteSfr(address, value);
  }
  std::uint8_t ReadSfr(std::uint8_t address);
  void WriteSfr(std::uint8_t address, std::uint8_t value);
  void WriteOwnSfr(std::uint8_t address, std::uint8_t value);
  bool ReadBit(std::uint8_t bit);
  void WriteBit(std::uint8_t bit, bool on);
  std::uint16_t Dptr();
  void SetDptr(std::uint16_t value);
  std::uint8_t ReadXdata(std::uint16_t address);
  void WriteXdata(std::uint16_t address, std::uint8_t value);
  void Push(std::uint8_t value) { iram_[++sfr_[sfr::kSp - 0x80]] = value; }
  std::uint8_t Pop() { return iram_[sfr_[sfr::kSp - 0x80]--]; }
  void Jump(std::int8_t rel) { pc_ = static_cast<std::uint16_t>(pc_ + rel); }
  std::uint32_t MovxCycles() const { return 2u + (sfr_[sfr::kCkcon - 0x80] & sfr::kStretch); }

  // The instruction groups, each in its own file; each returns the instruction's cycles.
  std::uint32_t ExecuteArithmetic(std::uint8_t op);
  std::uint32_t ExecuteLogic(std::uint8_t op);
  std::uint32_t ExecuteMove(std::uint8_t op);
  std::uint32_t ExecuteBranch(std::uint8_t op);
  void Add(std::uint8_t value, bool with_carry);
  void Subtract(std::uint8_t value);

  // Interrupts and timers (interrupts.cpp, timers.cpp).
  bool TakeInterrupt();
  bool InterruptPending() const;
  void ReturnFromInterrupt();
  void TickTimers(std::uint64_t cycles);
  std::uint64_t CyclesToTimerEvent() const;
  bool TimersRunning() const;
  void UpdateTimerState();

  ChipBus& bus_;
  std::array<std::uint8_t, 256> iram_{};
  std::array<std::uint8_t, 128> sfr_{};
  std::uint16_t pc_ = 0;
  std::uint64_t cycles_ = 0;
  std::uint32_t clock_hz_ = 12'000'000;
  std::uint64_t picoseconds_at_clock_change_ = 0;
  std::uint64_t cycles_at_clock_change_ = 0;
  // Interrupt state: the priority levels in service (bit 0 low, bit 1 high), a check due, and
  // the one instruction that runs after RETI or a write to an interrupt register.
  std::uint8_t in_service_ = 0;
  bool interrupt_check_ = false;
  bool hold_interrupts_ = false;
  bool in_idle_loop_ = false;
  bool timers_running_ = false;
  // Timer prescalers: cycles left over below one count of CLKOUT/12 (three cycles).
  std::array<std::uint8_t, 3> timer_phase_{};
};

}  // namespace qm520emu::chip
