// The FX2 around its 8051 core: the memory map, CPUCS as the code sees it, the USB core's
// endpoint 0, the I2C master with the boot EEPROM on its bus, and a register file for the rest.
//
// Memory (one 64 KiB space for code and data, as the chip maps it):
// - 0x0000..0x3FFF: 16 KiB of RAM, code and data.
// - 0xE000..0xE1FF: 512 bytes of RAM, data only. A code fetch there, or anywhere outside the
//   16 KiB, reads 0xFF (the open bus of a chip with no external memory): the code runs on as
//   MOV R7,A until the program counter wraps to 0x0000.
// - 0xE600 and up: the registers. Endpoint 0, the bulk endpoints (with their buffers) and the
//   I2C master answer their own; CPUCS keeps
//   the clock bits the code writes (the reset bit is the host's, through 0xA0, and reads 0 to
//   the code, which only runs while it is 0); INT2IVEC names the highest-priority pending USB
//   interrupt (USBIRQ's, then EPIRQ's), and a write of the SFR INT2CLR clears that request
//   (firmware built on the USRP/ixo-usb-jtag code clears its requests so, never through USBIRQ);
//   REVCTL keeps its two bits (NOAUTOARM, SKIPCOMMIT) and reads 0 in the others; EPIE/EPIRQ
//   raise the USB interrupt for the endpoints; every other register holds what was written.
//   Reads elsewhere are 0xFF.
// Nothing here locks and nothing here keeps wall-clock time: the owner runs the chip in slices.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "emulator/chip/bulk_endpoints.h"
#include "emulator/chip/core/cpu8051.h"
#include "emulator/chip/eeprom_part.h"
#include "emulator/chip/ep0.h"
#include "emulator/chip/i2c_master.h"
#include "fx2image/fx2_chip.h"

namespace qm520emu::chip {

inline constexpr std::uint16_t kCpucs = fx2::kCpucsAddress;
inline constexpr std::uint16_t kRevctl = 0xE60B;
inline constexpr std::uint16_t kInt2Ivec = 0xE666;
inline constexpr std::uint16_t kEpIe = 0xE65E;
inline constexpr std::uint16_t kEpIrq = 0xE65F;
inline constexpr std::uint16_t kIntSetup = 0xE668;
inline constexpr std::uint16_t kCodeRamSize = 0x4000;
inline constexpr std::uint16_t kDataRamStart = 0xE000;
inline constexpr std::uint16_t kDataRamSize = 0x200;
inline constexpr std::uint8_t kOpenBus = 0xFF;

class Fx2Chip final : public ChipBus {
 public:
  // `ram` (16 KiB), `dataRam` (512 bytes) and `eeprom` (64 KiB) are the caller's storage, read
  // and written in place; they must outlive the chip.
  Fx2Chip(std::vector<std::uint8_t>& ram, std::vector<std::uint8_t>& dataRam, std::vector<std::uint8_t>& eeprom,
          Ep0Hardware hardware);

  // Power-on: the registers, endpoint 0 and the I2C master at reset, the core reset, and the
  // power back after a cut.
  void PowerOn();
  // A cut planned on the EEPROM's write traffic (EepromPart::PlanCut) took the power: the chip
  // stands still, its core and peripherals frozen, until PowerOn.
  bool PowerCut() const { return eeprom_.PoweredOff(); }
  // CPUCS.8051RES going from 1 to 0: the core starts at 0x0000. The USB core and the I2C
  // master go on as they were.
  void ResetCpu() { core_.Reset(); }

  // Runs the core and lets the peripherals' time pass for up to `budget` of emulated time, in
  // steps short enough that code polling a peripheral sees it answer when it would. Returns the
  // time it ran: the budget, or up to one instruction more.
  Picoseconds Run(Picoseconds budget);
  // Latches the endpoints' EPIRQ bits (a packet went to or came from the host) and raises the
  // USB interrupt for each newly pending one EPIE enables. After every host bulk event.
  void NoteEndpointEvents();
  // Only time passes (the CPU is held): transfers and write cycles go on.
  void Pass(Picoseconds elapsed);
  // Nothing but a host event can change what the chip does: the code waits for an interrupt,
  // no timer runs, the I2C bus and the EEPROM are at rest.
  bool Quiet() const;

  Cpu8051& Core() { return core_; }
  Ep0& Endpoint0() { return ep0_; }
  I2cMaster& I2c() { return i2c_; }
  EepromPart& Eeprom() { return eeprom_; }
  BulkEndpoints& Bulk() { return bulk_; }

  // ChipBus
  std::uint8_t FetchCode(std::uint16_t address) override;
  std::uint8_t ReadXdata(std::uint16_t address) override;
  void WriteXdata(std::uint16_t address, std::uint8_t value) override;
  std::uint8_t ReadSfr(std::uint8_t address) override;
  void WriteSfr(std::uint8_t address, std::uint8_t value) override;

 private:
  static constexpr std::uint16_t kRegisterStart = 0xE600;
  std::uint8_t Int2Vector() const;
  void ClearInt2Request();
  void AdvancePeripherals(Picoseconds elapsed);

  std::vector<std::uint8_t>& ram_;
  std::vector<std::uint8_t>& dataRam_;
  I2cBus bus_;
  EepromPart eeprom_;
  I2cMaster i2c_;
  Ep0 ep0_;
  BulkEndpoints bulk_;
  Cpu8051 core_;
  std::vector<std::uint8_t> registers_;  // 0xE600..0xFFFF
  std::array<std::uint8_t, 128> sfrs_{};  // the SFRs the core leaves to the chip
  std::uint8_t epIe_ = 0, epIrq_ = 0;
};

}  // namespace qm520emu::chip
