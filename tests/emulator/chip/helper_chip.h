// A bare FX2 made of the chip's units (the 8051 core, endpoint 0, the I2C master and the boot
// EEPROM on its bus) for running a RAM program as the host would after loading it through 0xA0:
// the code in RAM, the CPU released, control transfers from the host in emulated time.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "emulator/chip/core/cpu8051.h"
#include "emulator/chip/eeprom_part.h"
#include "emulator/chip/ep0.h"
#include "emulator/chip/i2c_bus.h"
#include "emulator/chip/i2c_master.h"

namespace qm520emu::chip::test {

class HelperChip final : public ChipBus {
 public:
  // `eeprom` is the part's 64 KiB; `defaultDescriptors` answer GET_DESCRIPTOR while RENUM is 0.
  HelperChip(std::vector<std::uint8_t>& eeprom, std::vector<std::uint8_t> deviceDescriptor,
             std::vector<std::uint8_t> configDescriptor);

  // Loads `code` at 0 and releases the CPU; runs until the program has had `settle` of time.
  void Start(const std::vector<std::uint8_t>& code, Picoseconds settle = std::chrono::milliseconds(30));
  // One control transfer; the time it took in emulated time is in LastDuration().
  ControlResult Control(const SetupPacket& setup, std::vector<std::uint8_t> out = {},
                        Picoseconds timeout = std::chrono::seconds(5));
  Picoseconds LastDuration() const { return lastDuration_; }
  // Emulated time passes with no transfer.
  void RunFor(Picoseconds time);

  EepromPart& Eeprom() { return part_; }
  I2cBus& Bus() { return bus_; }
  Ep0& Endpoint0() { return ep0_; }
  std::uint8_t Memory(std::uint16_t address) { return ReadXdata(address); }

  // ChipBus
  std::uint8_t FetchCode(std::uint16_t address) override { return memory_[address]; }
  std::uint8_t ReadXdata(std::uint16_t address) override;
  void WriteXdata(std::uint16_t address, std::uint8_t value) override;
  std::uint8_t ReadSfr(std::uint8_t) override { return 0xFF; }
  void WriteSfr(std::uint8_t, std::uint8_t) override {}

 private:
  void Slice();

  std::array<std::uint8_t, 0x10000> memory_{};
  std::uint8_t cpucs_ = 0x02;
  I2cBus bus_;
  EepromPart part_;
  I2cMaster master_;
  Ep0 ep0_;
  Cpu8051 cpu_;
  std::uint64_t lastPicoseconds_ = 0;
  Picoseconds lastDuration_{0};
};

}  // namespace qm520emu::chip::test
