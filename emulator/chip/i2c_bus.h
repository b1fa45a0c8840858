#pragma once
// The board's I2C bus at byte level: the FX2's master on one side, devices by their 7-bit
// address on the other. A byte on the bus is nine clocks (eight data bits and the acknowledge);
// the master keeps the time and tells the devices how much has passed, in the picoseconds the
// core counts its emulated time in (ChipCore::ElapsedPicoseconds).

#include <chrono>
#include <cstdint>
#include <map>

namespace qm520emu::chip {

using Picoseconds = std::chrono::duration<std::int64_t, std::pico>;

// A device on the bus. Calls come in the order of the bus conditions: Start (its address was
// sent after a start or repeated start), then bytes, then Stop or another Start.
class I2cDevice {
 public:
  virtual ~I2cDevice() = default;
  // The address byte named this device; `read` is its direction bit. Returns the device's ACK.
  virtual bool Start(bool read) = 0;
  // A byte the master sent after the address. Returns the device's ACK.
  virtual bool WriteByte(std::uint8_t byte) = 0;
  // A byte the device sends; `masterAck` is the master's acknowledge of it (false on the last).
  virtual std::uint8_t ReadByte(bool masterAck) = 0;
  // A stop condition, or a start that named another device, ends this device's transaction.
  virtual void Stop() = 0;
  // Time passes on the bus (write cycles run on their own).
  virtual void Advance(Picoseconds elapsed) = 0;
};

// Routes the master's bus conditions to the device the address byte names. An address no
// device answers is not acknowledged, and neither is anything sent to it afterwards; bytes read
// from it read 0xFF (SDA stays high).
class I2cBus {
 public:
  // The device is not owned; it must outlive the bus. A second device at an address replaces
  // the first.
  void Attach(std::uint8_t address7, I2cDevice* device);
  void Detach(std::uint8_t address7);

  // A start (or repeated start) condition followed by `addressByte`: the 7-bit address and the
  // direction bit. Returns the ACK.
  bool StartAndAddress(std::uint8_t addressByte);
  // A byte sent outside any start (an I2DAT write without START) also reaches the selected device.
  bool WriteByte(std::uint8_t byte);
  std::uint8_t ReadByte(bool masterAck);
  void Stop();
  // The master lets go of the lines without a stop condition (it was reset): the selected
  // device sees nothing, so a write it was receiving is never programmed.
  void Abandon() { selected_ = nullptr; }
  void Advance(Picoseconds elapsed);

 private:
  std::map<std::uint8_t, I2cDevice*> devices_;
  I2cDevice* selected_ = nullptr;
};

}  // namespace qm520emu::chip
