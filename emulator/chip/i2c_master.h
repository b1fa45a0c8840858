#pragma once
// The FX2's I2C master as firmware sees it: I2CS, I2DAT and I2CTL.
//
// Sending: set START, write the address byte (direction bit 0) to I2DAT, wait for DONE, check
// ACK, write each data byte to I2DAT and wait for DONE again, then set STOP and wait until it
// reads 0. Receiving: START and the address byte with the direction bit 1, wait for DONE and
// check ACK; a read of I2DAT (its value is meaningless) clocks in the first byte and each further
// read returns the byte received and clocks in the next; LASTRD set before reading the
// next-to-last byte makes the master not acknowledge the last one, and STOP set before reading
// the last byte makes that read start no further byte: the stop condition follows instead.
//
// A byte is nine clocks at the clock I2CTL selects (100 kHz: 90 us, 400 kHz: 22.5 us) and the
// stop condition one clock; the byte reaches the device, and the device's ACK is sampled, when
// its nine clocks are over. DONE sets then, with an interrupt request (the chip's I2C interrupt);
// so does the end of the stop condition when I2CTL's STOPIE is set. DONE and BERR clear when
// I2DAT is read or written. I2DAT accesses while a byte or a stop is on the bus change nothing.

#include <cstdint>

#include "emulator/chip/core/chip_bus.h"
#include "emulator/chip/i2c_bus.h"

namespace qm520emu::chip {

inline constexpr std::uint16_t kI2cs = 0xE678;
inline constexpr std::uint16_t kI2dat = 0xE679;
inline constexpr std::uint16_t kI2ctl = 0xE67A;

namespace i2cs {
inline constexpr std::uint8_t kStart = 0x80;
inline constexpr std::uint8_t kStop = 0x40;
inline constexpr std::uint8_t kLastRead = 0x20;
inline constexpr std::uint8_t kIdMask = 0x18;  // the boot loader's finding: 00 none, 01 one-, 10 two-byte addresses
inline constexpr std::uint8_t kBusError = 0x04;
inline constexpr std::uint8_t kAck = 0x02;
inline constexpr std::uint8_t kDone = 0x01;
}  // namespace i2cs

namespace i2ctl {
inline constexpr std::uint8_t k400Khz = 0x01;
inline constexpr std::uint8_t kStopInterruptEnable = 0x02;
}  // namespace i2ctl

// The runner's timing options map onto the bus this way: `--eeprom-timing` is realTime here
// and the part's 5 ms write cycle (EepromPartConfig::writeCycle); without it every byte, stop
// and write cycle takes no time, as the EEPROM requests do today. The clock of code on the core
// is the one its I2CTL selects (the boot loader sets 400 kHz from a C2 image's config byte);
// `--i2c-khz` is the clock the modelled controller firmware leaves in I2CTL for a helper loaded
// after it.
struct I2cMasterTiming {
  // false: every byte and stop completes the moment it starts, for runs that do not need the
  // bus's real speed.
  bool realTime = true;
};

class I2cMaster {
 public:
  explicit I2cMaster(I2cBus& bus, I2cMasterTiming timing = {});

  static bool Owns(std::uint16_t address) { return address >= kI2cs && address <= kI2ctl; }
  std::uint8_t Read(std::uint16_t address);
  void Write(std::uint16_t address, std::uint8_t value);
  void Advance(Picoseconds elapsed);
  // Where the I2C interrupt requests go (EXIF.I2CINT). Without a core, they wait for
  // TakeInterruptRequest: whether the master asked for its interrupt since the last call.
  void SetInterruptSink(ChipCore* core) { core_ = core; }
  bool TakeInterruptRequest();

  // The boot loader's finding about the EEPROM, shown in I2CS's ID bits: 0 none, 1 one-byte,
  // 2 two-byte addresses.
  void SetBootEepromId(std::uint8_t id);
  void SetTiming(I2cMasterTiming timing) { timing_ = timing; }
  // The next byte on the bus meets contention (another master, or a line held low): it reaches
  // no device and completes with BERR.
  void InjectBusError() { busErrorPending_ = true; }
  // Power-on: registers as at reset. A transfer under way is dropped without a stop condition
  // (a power cut also cuts the devices: see EepromPart::CutPower). The CPU reset through CPUCS
  // is not this: it holds the 8051 alone, so a transfer firmware left on the bus goes on, and
  // code that starts after it does well to send a stop first.
  void Reset();

  // The length of one byte and of the stop condition at the current clock.
  Picoseconds ByteTime() const;
  Picoseconds StopTime() const;
  bool BusActive() const { return byte_ != ByteKind::None || stopping_; }
  // Bytes that completed on the bus since power-on, address bytes included (the EEPROM traffic
  // the emulator reports).
  std::uint64_t BytesOnBus() const { return bytesOnBus_; }

 private:
  enum class ByteKind { None, Address, Write, Read };

  void BeginByte(ByteKind kind, std::uint8_t value);
  void CompleteByte();
  void BeginStop();
  void CompleteStop();
  void RequestInterrupt();
  std::uint8_t StatusRegister() const;

  I2cBus& bus_;
  I2cMasterTiming timing_;
  bool start_ = false, stopRequested_ = false, lastRead_ = false, busError_ = false, ack_ = false, done_ = false;
  std::uint8_t id_ = 0;
  std::uint8_t control_ = 0;
  std::uint8_t data_ = 0;
  bool reading_ = false;  // the address byte asked to read and was acknowledged
  ByteKind byte_ = ByteKind::None;
  std::uint8_t byteValue_ = 0;
  bool byteMasterAck_ = true;
  bool stopping_ = false;
  Picoseconds left_{0};
  bool busErrorPending_ = false;
  bool interruptRequest_ = false;
  std::uint64_t bytesOnBus_ = 0;
  ChipCore* core_ = nullptr;
};

}  // namespace qm520emu::chip
