/*
 * Turns register accesses into timed bus operations. A data register write, or a read while
 * receiving, begins a byte, and a stop request begins a stop once no byte is under way. Advance
 * counts the remaining time down and then completes the operation, which is when the device sees
 * it and the flags and interrupt follow. With real time off, the begin step completes it at once,
 * inside the register access.
 */
#include "emulator/chip/i2c_master.h"

#include <algorithm>

namespace qm520emu::chip {

I2cMaster::I2cMaster(I2cBus& bus, I2cMasterTiming timing) : bus_(bus), timing_(timing) {}

void I2cMaster::Reset() {
  bus_.Abandon();
  start_ = stopRequested_ = lastRead_ = busError_ = ack_ = done_ = false;
  // The boot loader's id goes too, so SetBootEepromId has to follow a reset, not precede it.
  id_ = control_ = data_ = 0;
  reading_ = stopping_ = busErrorPending_ = interruptRequest_ = false;
  bytesOnBus_ = 0;
  byte_ = ByteKind::None;
  left_ = Picoseconds{0};
}

void I2cMaster::SetBootEepromId(std::uint8_t id) { id_ = static_cast<std::uint8_t>(id & 3); }

Picoseconds I2cMaster::ByteTime() const {
  // Nine clocks: 90 us at 100 kHz, 22.5 us at 400 kHz.
  return (control_ & i2ctl::k400Khz) ? Picoseconds(22'500'000) : Picoseconds(90'000'000);
}

// One clock of the nine: 10 us at 100 kHz, 2.5 us at 400 kHz.
Picoseconds I2cMaster::StopTime() const { return ByteTime() / 9; }

std::uint8_t I2cMaster::StatusRegister() const {
  return static_cast<std::uint8_t>((start_ ? i2cs::kStart : 0) | (stopRequested_ ? i2cs::kStop : 0) |
                                   (lastRead_ ? i2cs::kLastRead : 0) | (id_ << 3) |
                                   (busError_ ? i2cs::kBusError : 0) | (ack_ ? i2cs::kAck : 0) |
                                   (done_ ? i2cs::kDone : 0));
}

std::uint8_t I2cMaster::Read(std::uint16_t address) {
  switch (address) {
    case kI2cs:
      return StatusRegister();
    case kI2ctl:
      return control_;
    case kI2dat: {
      // Copied first, because with real time off BeginByte replaces data_ with the next byte
      // before this returns.
      const std::uint8_t value = data_;
      if (BusActive())
        return value;
      done_ = false;
      busError_ = false;
      // While receiving, a read clocks in the next byte. With STOP set the stop condition is
      // already on the bus (BusActive above), so the read of the last byte starts nothing.
      if (reading_)
        BeginByte(ByteKind::Read, 0);
      return value;
    }
    default:
      return 0xFF;
  }
}

void I2cMaster::Write(std::uint16_t address, std::uint8_t value) {
  switch (address) {
    case kI2cs:
      start_ = (value & i2cs::kStart) != 0;
      lastRead_ = (value & i2cs::kLastRead) != 0;
      // A stop requested during a byte only sets the flag here; CompleteByte starts it afterwards.
      if ((value & i2cs::kStop) && !stopRequested_) {
        stopRequested_ = true;  // STOP cannot be taken back: it clears when the stop is done
        if (!BusActive())
          BeginStop();
      }
      break;
    case kI2ctl:
      control_ = static_cast<std::uint8_t>(value & (i2ctl::k400Khz | i2ctl::kStopInterruptEnable));
      break;
    case kI2dat:
      if (BusActive())
        break;
      done_ = false;
      busError_ = false;
      data_ = value;
      BeginByte(start_ ? ByteKind::Address : ByteKind::Write, value);
      break;
    default:
      break;
  }
}

void I2cMaster::BeginByte(ByteKind kind, std::uint8_t value) {
  byte_ = kind;
  byteValue_ = value;
  // Latched at the start, so LASTRD set while a byte is under way affects the next one.
  byteMasterAck_ = !lastRead_;
  left_ = ByteTime();
  if (!timing_.realTime)
    CompleteByte();
}

void I2cMaster::CompleteByte() {
  const ByteKind kind = byte_;
  byte_ = ByteKind::None;
  left_ = Picoseconds{0};
  ++bytesOnBus_;
  // The device is not called, and with reading_ cleared a later I2DAT read clocks in nothing.
  if (busErrorPending_) {
    busErrorPending_ = false;
    busError_ = true;
    ack_ = false;
    start_ = false;
    reading_ = false;
  } else if (kind == ByteKind::Address) {
    ack_ = bus_.StartAndAddress(byteValue_);
    // A refused address leaves this false, so I2DAT reads start no bytes.
    reading_ = ack_ && (byteValue_ & 1);
    start_ = false;  // START clears after the acknowledge of the address
  } else if (kind == ByteKind::Write) {
    ack_ = bus_.WriteByte(byteValue_);
  } else if (kind == ByteKind::Read) {
    data_ = bus_.ReadByte(byteMasterAck_);
    ack_ = byteMasterAck_;
  }
  done_ = true;
  RequestInterrupt();
  // Comes after left_ was zeroed, since BeginStop loads it with the stop's own time.
  if (stopRequested_)
    BeginStop();
}

void I2cMaster::BeginStop() {
  stopping_ = true;
  left_ = StopTime();
  if (!timing_.realTime)
    CompleteStop();
}

void I2cMaster::CompleteStop() {
  stopping_ = false;
  left_ = Picoseconds{0};
  bus_.Stop();
  stopRequested_ = false;
  reading_ = false;
  lastRead_ = false;
  if (control_ & i2ctl::kStopInterruptEnable)
    RequestInterrupt();
}

void I2cMaster::Advance(Picoseconds elapsed) {
  // One call can span several operations: 95 us at 100 kHz with a stop pending finishes the 90 us
  // byte and leaves 5 us of the 10 us stop.
  while (elapsed.count() > 0) {
    if (!BusActive()) {
      bus_.Advance(elapsed);
      return;
    }
    const Picoseconds step = std::min(elapsed, left_);
    // Devices get the time before the byte completes, so their write cycles are up to date when it
    // arrives.
    bus_.Advance(step);
    elapsed -= step;
    left_ -= step;
    if (left_.count() > 0)
      return;
    if (byte_ != ByteKind::None)
      CompleteByte();
    else
      CompleteStop();
  }
}

void I2cMaster::RequestInterrupt() {
  if (core_)
    core_->RaiseInterrupt(InterruptRequest::kI2c);
  else
    interruptRequest_ = true;
}

bool I2cMaster::TakeInterruptRequest() {
  const bool requested = interruptRequest_;
  interruptRequest_ = false;
  return requested;
}

}  // namespace qm520emu::chip
