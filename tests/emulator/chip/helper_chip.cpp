/*
 * Runs a program on the core in short slices and hands the emulated time of each slice to the I2C
 * master and endpoint 0, so that all three follow the core's clock. The program's MOVX accesses
 * come back through ReadXdata and WriteXdata, where the units' registers take precedence over
 * plain memory. Start loads the program and resets the core, so it comes before the first Control.
 */
#include "tests/emulator/chip/helper_chip.h"

#include <algorithm>

namespace qm520emu::chip::test {

namespace {

constexpr std::uint16_t kCpuCs = 0xE600;
constexpr std::uint64_t kSliceCycles = 200;  // about 17 us at 48 MHz: finer than an I2C byte

}  // namespace

HelperChip::HelperChip(std::vector<std::uint8_t>& eeprom, std::vector<std::uint8_t> deviceDescriptor,
                       std::vector<std::uint8_t> configDescriptor)
    : part_(eeprom),
      master_(bus_),
      ep0_(Ep0Hardware{
          [device = std::move(deviceDescriptor), config = std::move(configDescriptor)](
              std::uint8_t type, std::uint8_t, std::uint16_t) -> std::optional<std::vector<std::uint8_t>> {
            if (type == 1) return device;
            if (type == 2) return config;
            return std::nullopt;
          },
          nullptr, [this](std::uint16_t address) { return memory_[address]; }}),
      cpu_(*this) {
  bus_.Attach(part_.Config().address7, &part_);
  ep0_.Reset();
  master_.Reset();
  // The sinks are set in the body because cpu_ is the last member to be constructed.
  ep0_.SetInterruptSink(&cpu_);
  master_.SetInterruptSink(&cpu_);
}

std::uint8_t HelperChip::ReadXdata(std::uint16_t address) {
  if (Ep0::Owns(address)) return ep0_.Read(address);
  if (I2cMaster::Owns(address)) return master_.Read(address);
  if (address == kCpuCs) return cpucs_;
  return memory_[address];
}

void HelperChip::WriteXdata(std::uint16_t address, std::uint8_t value) {
  if (Ep0::Owns(address)) return ep0_.Write(address, value);
  if (I2cMaster::Owns(address)) return master_.Write(address, value);
  if (address == kCpuCs) {
    // Bit 0 is not the code's to change: with cpucs_ at 0x02, writing 0x11 leaves 0x10, and its
    // clock bits select entry 2, 48 MHz.
    cpucs_ = static_cast<std::uint8_t>((cpucs_ & 0x01) | (value & 0x1E));
    static constexpr std::uint32_t kClocks[] = {12'000'000, 24'000'000, 48'000'000, 48'000'000};
    cpu_.SetClockHz(kClocks[(value >> 3) & 3]);
    return;
  }
  memory_[address] = value;
}

void HelperChip::Start(const std::vector<std::uint8_t>& code, Picoseconds settle) {
  std::copy(code.begin(), code.end(), memory_.begin());
  cpu_.Reset();
  lastPicoseconds_ = cpu_.ElapsedPicoseconds();
  RunFor(settle);
}

void HelperChip::Slice() {
  cpu_.Run(kSliceCycles);
  const std::uint64_t now = cpu_.ElapsedPicoseconds();
  // Measured rather than derived from the cycle count, since the program may change the clock
  // within a slice.
  const Picoseconds elapsed(static_cast<std::int64_t>(now - lastPicoseconds_));
  lastPicoseconds_ = now;
  master_.Advance(elapsed);
  ep0_.Advance(elapsed);
}

void HelperChip::RunFor(Picoseconds time) {
  // Only whole slices run, so the time may be overrun by part of one.
  const std::uint64_t end = cpu_.ElapsedPicoseconds() + static_cast<std::uint64_t>(time.count());
  while (cpu_.ElapsedPicoseconds() < end) Slice();
}

ControlResult HelperChip::Control(const SetupPacket& setup, std::vector<std::uint8_t> out, Picoseconds timeout) {
  const std::uint64_t begin = cpu_.ElapsedPicoseconds();
  ep0_.BeginControl(setup, std::move(out), timeout);
  while (ep0_.Status() == ControlStatus::Pending) Slice();
  lastDuration_ = Picoseconds(static_cast<std::int64_t>(cpu_.ElapsedPicoseconds() - begin));
  return ep0_.TakeResult();
}

}  // namespace qm520emu::chip::test
