/*
 * Keeps a map from 7-bit address to device and one selected device. A start picks the selection,
 * and bytes go to it until a stop, a refused start or its detachment clears it.
 */
#include "emulator/chip/i2c_bus.h"

namespace qm520emu::chip {

void I2cBus::Attach(std::uint8_t address7, I2cDevice* device) {
  Detach(address7);
  devices_[static_cast<std::uint8_t>(address7 & 0x7F)] = device;
}

void I2cBus::Detach(std::uint8_t address7) {
  const auto found = devices_.find(static_cast<std::uint8_t>(address7 & 0x7F));
  if (found == devices_.end())
    return;
  // Without this, later bytes would still go to the detached device's pointer.
  if (selected_ == found->second)
    selected_ = nullptr;
  devices_.erase(found);
}

bool I2cBus::StartAndAddress(std::uint8_t addressByte) {
  // Address byte 0xA1 looks up 0x50, and its low bit 1 asks to read.
  const auto found = devices_.find(static_cast<std::uint8_t>(addressByte >> 1));
  I2cDevice* named = found == devices_.end() ? nullptr : found->second;
  // A repeated start to the same device skips Stop.
  if (selected_ && selected_ != named)
    selected_->Stop();
  selected_ = named;
  if (!selected_)
    return false;
  if (!selected_->Start((addressByte & 1) != 0)) {
    selected_ = nullptr;  // a device that did not acknowledge its address takes no bytes
    return false;
  }
  return true;
}

bool I2cBus::WriteByte(std::uint8_t byte) { return selected_ && selected_->WriteByte(byte); }

std::uint8_t I2cBus::ReadByte(bool masterAck) { return selected_ ? selected_->ReadByte(masterAck) : 0xFF; }

void I2cBus::Stop() {
  if (selected_)
    selected_->Stop();
  selected_ = nullptr;
}

void I2cBus::Advance(Picoseconds elapsed) {
  for (const auto& [address, device] : devices_)
    device->Advance(elapsed);
}

}  // namespace qm520emu::chip
