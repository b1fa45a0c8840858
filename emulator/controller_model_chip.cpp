// The chip itself: its boot from the EEPROM (the one place that picks the modelled controller
// firmware or code on the core), its memory and CPUCS, and what runs when the CPU is released.
#include <algorithm>
#include <chrono>

#include "emulator/boot_image.h"
#include "emulator/controller_model.h"
#include "emulator/stand_in_firmware.h"

namespace qm520emu {
namespace {

constexpr std::uint16_t kBareDeviceId = 0xA001;
// How long released code runs before the host's next request can reach it.
constexpr chip::Picoseconds kCodeStartBeforeNextRequest = std::chrono::microseconds(20);
constexpr std::uint8_t kC0Marker = 0xC0;
constexpr std::uint8_t kC2Marker = 0xC2;

using Bytes = std::vector<std::uint8_t>;

}  // namespace

void ControllerModel::Boot() {
  std::fill(ram_.begin(), ram_.end(), 0);
  std::fill(scratchRam_.begin(), scratchRam_.end(), 0);
  cpuHeld_ = false;
  ramLoadedWhileHeld_ = false;
  replies_.clear();
  lateReplies_.clear();
  firmware_.position = 0;
  // The I2C master counts its bytes from power-on; the traffic reported runs on.
  i2cBytesBefore_ += chip_->I2c().BytesOnBus();
  chip_->PowerOn();
  // The boot loader's finding, in I2CS's ID bits: the part answers at 0x51, two address bytes.
  chip_->I2c().SetBootEepromId(eepromDisconnected_ ? 0 : 2);
  enumeration_.reset();
  activeControl_.reset();
  chipControls_.clear();
  servedDevice_.reset();
  servedConfig_.reset();
  servedStrings_ = {};
  onBus_ = true;
  const auto image = eepromDisconnected_ ? std::nullopt : ParseBootImage(eeprom_);
  // The version the controller firmware reports is its own; other modes show the device id.
  std::optional<std::pair<std::uint8_t, std::uint8_t>> version;
  if (image) {
    for (const auto& record : image->records) WriteChipMemory(record.address, record.data);
    // The closing record releases the CPU, whatever a record before it wrote to CPUCS.
    cpuHeld_ = false;
    ramLoadedWhileHeld_ = false;
    // Intact stand-in controller firmware is modelled; anything else runs on the core.
    mode_ = ControllerFirmwareIntact(ram_, eeprom_) ? Mode::ControllerFirmware : Mode::CodeOnCore;
    if (mode_ == Mode::CodeOnCore) BootCode(eeprom_[7]);
    else SetFirmwareI2cClock();
    vendorId_ = image->vendorId;
    productId_ = image->productId;
    deviceId_ = image->deviceId;
    if (mode_ == Mode::ControllerFirmware) version = FirmwareVersion(ram_);
  } else if (!eepromDisconnected_ && eeprom_[0] == kC2Marker && eeprom_.size() >= 8) {
    // The loader found a C2 header but no closing record: RENUM is set as for any C2 boot, and
    // the CPU stays held, since only the closing record releases it. What a host loads through
    // 0xA0 and releases runs on the core.
    mode_ = Mode::CodeOnCore;
    BootCode(eeprom_[7]);
    cpuHeld_ = true;
    vendorId_ = static_cast<std::uint16_t>(eeprom_[1] | eeprom_[2] << 8);
    productId_ = static_cast<std::uint16_t>(eeprom_[3] | eeprom_[4] << 8);
    deviceId_ = static_cast<std::uint16_t>(eeprom_[5] | eeprom_[6] << 8);
  } else if (!eepromDisconnected_ && eeprom_[0] == kC0Marker) {
    // The ids only: the chip's default device enumerates with the header's ids, and no code runs.
    mode_ = Mode::BareChip;
    vendorId_ = static_cast<std::uint16_t>(eeprom_[1] | eeprom_[2] << 8);
    productId_ = static_cast<std::uint16_t>(eeprom_[3] | eeprom_[4] << 8);
    deviceId_ = static_cast<std::uint16_t>(eeprom_[5] | eeprom_[6] << 8);
  } else {
    mode_ = Mode::BareChip;
    vendorId_ = 0x04B4;
    productId_ = 0x8613;
    deviceId_ = kBareDeviceId;
  }
  if (!version) version.emplace(static_cast<std::uint8_t>(deviceId_ >> 8), static_cast<std::uint8_t>(deviceId_ & 0xFF));
  firmware_.infoBlock = infoOverride_.value_or(DefaultInfoBlock(version->first, version->second));
  UpdateCoreRunning();
  if (mode_ == Mode::CodeOnCore && !chip_->Endpoint0().Disconnected()) StartEnumeration(false);
}

// The modelled controller firmware sets the board's I2C clock, which a helper loaded after it
// inherits (I2CTL keeps its value through a CPU reset).
void ControllerModel::SetFirmwareI2cClock() {
  chip_->I2c().Write(chip::kI2ctl, timing_.i2cKhz == 400 ? chip::i2ctl::k400Khz : 0);
}

void ControllerModel::WriteChipMemory(std::uint16_t address, const Bytes& data) {
  for (std::size_t i = 0; i < data.size(); ++i) {
    const auto at = static_cast<std::uint16_t>(address + i);
    if (at < kRamSize) {
      ram_[at] = data[i];
      if (cpuHeld_) ramLoadedWhileHeld_ = true;
    } else if (at >= kScratchStart && at < kScratchStart + kScratchSize) {
      scratchRam_[at - kScratchStart] = data[i];
    } else if (at == kCpucsAddress) {
      const bool hold = data[i] & 0x01;
      if (hold && !cpuHeld_) {
        HoldCpu();
      } else if (!hold && cpuHeld_) {
        ReleaseCpu();
      }
    }
  }
}

void ControllerModel::HoldCpu() {
  cpuHeld_ = true;
  ramLoadedWhileHeld_ = false;
  replies_.clear();
  UpdateCoreRunning();
}

void ControllerModel::ReleaseCpu() {
  cpuHeld_ = false;
  // Whatever was loaded while the CPU was held now runs on the core from its reset vector (the
  // helper firmware as any other code). A CPU released with nothing new loaded runs what it ran
  // before.
  if (ramLoadedWhileHeld_) mode_ = Mode::CodeOnCore;
  if (mode_ == Mode::CodeOnCore) chip_->ResetCpu();
  UpdateCoreRunning();
  // The host's next request comes a little after this one's status stage at the soonest, and
  // by then a real chip has run its code's first instructions (a helper sets RENUM there, so
  // that request reaches it). This thread may get the CPU late on a loaded machine: run them now.
  if (mode_ == Mode::CodeOnCore && plugged_) chip_->Run(kCodeStartBeforeNextRequest);
}

Bytes ControllerModel::ReadChipMemory(std::uint16_t address, std::size_t length) const {
  Bytes data(length, 0);
  for (std::size_t i = 0; i < length; ++i) {
    const auto at = static_cast<std::uint16_t>(address + i);
    if (at < kRamSize) data[i] = ram_[at];
    else if (at >= kScratchStart && at < kScratchStart + kScratchSize) data[i] = scratchRam_[at - kScratchStart];
    else if (at == kCpucsAddress) data[i] = cpuHeld_ ? 1 : 0;
  }
  return data;
}

}  // namespace qm520emu
