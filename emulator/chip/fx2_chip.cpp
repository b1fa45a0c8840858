#include "emulator/chip/fx2_chip.h"

#include <algorithm>

namespace qm520emu::chip {
namespace {

constexpr std::uint8_t kCpucsReset = 0x02;  // CLKOE set, 12 MHz
constexpr std::uint8_t kClockBits = 0x18;
constexpr std::uint8_t kAv2En = 0x08;       // INTSETUP: INT2 autovectoring
constexpr std::uint16_t kInt2VectorLowByte = 0x0045;
// Emulated time between two looks of the peripherals at the core, and the core at them.
constexpr Picoseconds kStep = std::chrono::microseconds(10);

std::uint32_t ClockOf(std::uint8_t cpucs) {
  switch (cpucs & kClockBits) {
    case 0x08: return 24'000'000;
    case 0x10: return 48'000'000;
    default: return 12'000'000;
  }
}

}  // namespace

Fx2Chip::Fx2Chip(std::vector<std::uint8_t>& ram, std::vector<std::uint8_t>& dataRam, std::vector<std::uint8_t>& eeprom,
                 Ep0Hardware hardware)
    : ram_(ram), dataRam_(dataRam), eeprom_(eeprom), i2c_(bus_), ep0_(std::move(hardware)), core_(*this),
      registers_(0x10000 - kRegisterStart, 0) {
  ram_.resize(kCodeRamSize, 0);
  dataRam_.resize(kDataRamSize, 0);
  bus_.Attach(eeprom_.Config().address7, &eeprom_);
  i2c_.SetInterruptSink(&core_);
  ep0_.SetInterruptSink(&core_);
  PowerOn();
}

void Fx2Chip::PowerOn() {
  std::fill(registers_.begin(), registers_.end(), 0);
  registers_[kCpucs - kRegisterStart] = kCpucsReset;
  sfrs_.fill(0);
  epIe_ = epIrq_ = 0;
  ep0_.Reset();
  bulk_.Reset();
  i2c_.Reset();
  eeprom_.PowerOn();
  core_.Reset();
  core_.SetClockHz(ClockOf(kCpucsReset));
}

Picoseconds Fx2Chip::Run(Picoseconds budget) {
  // After a power cut nothing runs: the time passes, and the owner takes the chip off the bus.
  if (PowerCut()) return budget;
  Picoseconds total{0};
  while (budget.count() > 0 && !PowerCut()) {
    // A quiet chip skips the whole budget at once: nothing in it can happen.
    const Picoseconds step = Quiet() ? budget : std::min(budget, kStep);
    const std::uint64_t before = core_.ElapsedPicoseconds();
    // Four clocks a cycle.
    const auto cycles = static_cast<std::uint64_t>(step.count()) * (core_.ClockHz() / 4) / 1'000'000'000'000ull;
    core_.Run(std::max<std::uint64_t>(cycles, 1));
    const Picoseconds ran{static_cast<std::int64_t>(core_.ElapsedPicoseconds() - before)};
    AdvancePeripherals(ran);
    budget -= std::max(ran, Picoseconds{1});
    total += ran;
  }
  return total;
}

void Fx2Chip::Pass(Picoseconds elapsed) {
  if (!PowerCut()) AdvancePeripherals(elapsed);
}

void Fx2Chip::AdvancePeripherals(Picoseconds elapsed) {
  ep0_.Advance(elapsed);
  i2c_.Advance(elapsed);  // the bus's devices too: a write cycle runs on without the master
  NoteEndpointEvents();
}

void Fx2Chip::NoteEndpointEvents() {
  const std::uint8_t bits = static_cast<std::uint8_t>(ep0_.TakeEndpointInterrupts() | bulk_.TakeInterrupts());
  const std::uint8_t newly = static_cast<std::uint8_t>(bits & ~epIrq_);
  epIrq_ |= bits;
  if (newly & epIe_) core_.RaiseInterrupt(InterruptRequest::kUsb);
}

bool Fx2Chip::Quiet() const {
  // A cut is not quiet until the owner has seen it (ChipThread's slices hand it on).
  return !PowerCut() && core_.WaitingForInterrupt() && !i2c_.BusActive() && !eeprom_.InWriteCycle();
}

std::uint8_t Fx2Chip::FetchCode(std::uint16_t address) {
  if (address == kInt2VectorLowByte && (registers_[kIntSetup - kRegisterStart] & kAv2En))
    return Int2Vector();
  return address < kCodeRamSize ? ram_[address] : kOpenBus;
}

// The USB interrupt sources in INT2's priority order, four bytes of jump table apart: SUDAV,
// SOF, SUTOK, SUSP, URES, HSGRANT, EP0ACK (USBIRQ's bits 0..6).
std::uint8_t Fx2Chip::Int2Vector() const {
  const std::uint8_t pending = ep0_.UsbIrq() & ep0_.UsbIe();
  for (unsigned bit = 0; bit < 7; ++bit)
    if (pending & (1u << bit)) return static_cast<std::uint8_t>(bit * 4);
  // Then the endpoints: EP0 IN, EP0 OUT, EP1 IN, EP1 OUT, EP2, EP4, EP6, EP8 from 0x20.
  const std::uint8_t endpoints = epIrq_ & epIe_;
  for (unsigned bit = 0; bit < 8; ++bit)
    if (endpoints & (1u << bit)) return static_cast<std::uint8_t>(0x20 + bit * 4);
  return 0;
}

std::uint8_t Fx2Chip::ReadXdata(std::uint16_t address) {
  if (address < kCodeRamSize) return ram_[address];
  if (address >= kDataRamStart && address < kDataRamStart + kDataRamSize) return dataRam_[address - kDataRamStart];
  if (address < kRegisterStart) return kOpenBus;
  if (Ep0::Owns(address)) return ep0_.Read(address);
  if (I2cMaster::Owns(address)) return i2c_.Read(address);
  if (BulkEndpoints::Owns(address)) return bulk_.Read(address);
  if (address == kCpucs) return static_cast<std::uint8_t>(registers_[address - kRegisterStart] & ~0x01);
  if (address == kInt2Ivec) return Int2Vector();
  if (address == kEpIe) return epIe_;
  if (address == kEpIrq) return epIrq_;
  return registers_[address - kRegisterStart];
}

void Fx2Chip::WriteXdata(std::uint16_t address, std::uint8_t value) {
  if (address < kCodeRamSize) {
    ram_[address] = value;
  } else if (address >= kDataRamStart && address < kDataRamStart + kDataRamSize) {
    dataRam_[address - kDataRamStart] = value;
  } else if (address < kRegisterStart) {
    // nothing there
  } else if (Ep0::Owns(address)) {
    ep0_.Write(address, value);
  } else if (I2cMaster::Owns(address)) {
    i2c_.Write(address, value);
  } else if (BulkEndpoints::Owns(address)) {
    bulk_.Write(address, value);
  } else if (address == kCpucs) {
    // The code sets the clock; the reset bit is the host's alone.
    auto& cpucs = registers_[address - kRegisterStart];
    cpucs = static_cast<std::uint8_t>((value & ~0x01) | (cpucs & 0x01));
    core_.SetClockHz(ClockOf(cpucs));
  } else if (address == kEpIe || address == kEpIrq) {
    // A bit of EPIRQ clears when 1 is written to it; one still pending and enabled, or newly
    // enabled, asks for the interrupt again.
    const std::uint8_t before = epIrq_ & epIe_;
    if (address == kEpIe) epIe_ = value;
    else epIrq_ = static_cast<std::uint8_t>(epIrq_ & ~value);
    const std::uint8_t after = epIrq_ & epIe_;
    if ((address == kEpIrq && after) || (after & ~before)) core_.RaiseInterrupt(InterruptRequest::kUsb);
  } else if (address == kRevctl) {
    registers_[address - kRegisterStart] = value & 0x03;
  } else if (address != kInt2Ivec) {
    registers_[address - kRegisterStart] = value;
  }
}

std::uint8_t Fx2Chip::ReadSfr(std::uint8_t address) { return sfrs_[address - 0x80]; }

void Fx2Chip::WriteSfr(std::uint8_t address, std::uint8_t value) {
  if (address == sfr::kInt2clr) ClearInt2Request();
  else if (address != sfr::kInt4clr) sfrs_[address - 0x80] = value;  // INT4's sources are not emulated
}

// INT2CLR: the request INT2IVEC names clears, as writing 1 to its bit would; any other still
// pending and enabled asks for the interrupt again.
void Fx2Chip::ClearInt2Request() {
  const auto lowest = [](std::uint8_t bits) { return static_cast<std::uint8_t>(bits & -bits); };
  if (const std::uint8_t usb = ep0_.UsbIrq() & ep0_.UsbIe()) ep0_.Write(kUsbIrq, lowest(usb));
  else if (const std::uint8_t endpoints = epIrq_ & epIe_) epIrq_ = static_cast<std::uint8_t>(epIrq_ & ~lowest(endpoints));
  else return;
  if ((ep0_.UsbIrq() & ep0_.UsbIe()) || (epIrq_ & epIe_)) core_.RaiseInterrupt(InterruptRequest::kUsb);
}

}  // namespace qm520emu::chip
