// The model's state as the Controller facade reads and steers it, and the node's claims; each
// under the model's mutex.
#include <algorithm>
#include <cerrno>

#include "emulator/controller_model.h"

namespace qm520emu {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Lock = std::lock_guard<std::recursive_mutex>;

}  // namespace

Mode ControllerModel::GetMode() const { Lock lock(mutex_); return mode_; }
bool ControllerModel::CpuHeld() const { Lock lock(mutex_); return cpuHeld_; }
Bytes ControllerModel::Ram() const { Lock lock(mutex_); return ram_; }
Bytes ControllerModel::Eeprom() const { Lock lock(mutex_); return eeprom_; }
void ControllerModel::SetEeprom(const Bytes& content) {
  Lock lock(mutex_);
  eeprom_ = content;
  eeprom_.resize(kEepromSize, 0xFF);
}
std::uint16_t ControllerModel::VendorId() const { Lock lock(mutex_); return vendorId_; }
std::uint16_t ControllerModel::ProductId() const { Lock lock(mutex_); return productId_; }
std::uint16_t ControllerModel::DeviceId() const { Lock lock(mutex_); return deviceId_; }
std::array<std::uint8_t, 8> ControllerModel::InfoBlock() const { Lock lock(mutex_); return firmware_.infoBlock; }
void ControllerModel::SetInfoBlock(const std::array<std::uint8_t, 8>& block) {
  Lock lock(mutex_);
  // firmware_.infoBlock is the live block; infoOverride_ keeps the same bytes apart from it until
  // PowerCycle drops them.
  infoOverride_ = block;
  firmware_.infoBlock = block;
}
std::array<std::uint8_t, 8> ControllerModel::UserEeprom() const { Lock lock(mutex_); return firmware_.userEeprom; }
void ControllerModel::SetUserEeprom(const std::array<std::uint8_t, 8>& bytes) {
  Lock lock(mutex_);
  firmware_.userEeprom = bytes;
}
int ControllerModel::Position() const { Lock lock(mutex_); return firmware_.position; }
// Returns a copy made under the lock, so later transfers, or records dropped at kLogLimit, do not
// change what the caller holds.
std::vector<BulkRecord> ControllerModel::BulkOut() const { Lock lock(mutex_); return {bulkOut_.begin(), bulkOut_.end()}; }
std::vector<BulkRecord> ControllerModel::BulkIn() const { Lock lock(mutex_); return {bulkIn_.begin(), bulkIn_.end()}; }
std::vector<ControlRecord> ControllerModel::Controls() const { Lock lock(mutex_); return {controls_.begin(), controls_.end()}; }
std::size_t ControllerModel::TransferCount() const { Lock lock(mutex_); return transfers_; }
void ControllerModel::ClearLog() {
  Lock lock(mutex_);
  bulkOut_.clear();
  bulkIn_.clear();
  controls_.clear();
  transfers_ = 0;
}
void ControllerModel::ArmFault(Fault fault, FaultTarget target, int count, int after) {
  Lock lock(mutex_);
  // A count of 0 arms nothing and a negative one arms the fault until ClearFaults. With count 2
  // and after 1, the first matching transfer passes, the next two are hit and the entry is gone.
  // Among several, the one armed first is tried first.
  if (count != 0) faults_.push_back({fault, target, count < 0 ? -1 : count, after > 0 ? after : 0});
}
// Holds one reply at most: a second call before a bulk IN has used the first replaces it.
void ControllerModel::ScriptReply(const Bytes& reply) { Lock lock(mutex_); scriptedReply_ = reply; }
// Also calls off a scripted reply, a corrupted EEPROM read and a pending unplug. The helper reply
// and a power cut planned in the EEPROM are kept elsewhere and stay in place.
void ControllerModel::ClearFaults() {
  Lock lock(mutex_);
  faults_.clear();
  scriptedReply_.reset();
  corruptReadAt_.reset();
  unplugCountdown_.reset();
}
void ControllerModel::CorruptEepromReadAt(std::optional<std::uint16_t> address) {
  Lock lock(mutex_);
  corruptReadAt_ = address;
}
void ControllerModel::SetHelperReply(std::uint8_t request, std::optional<std::vector<std::uint8_t>> reply) {
  Lock lock(mutex_);
  helperRequest_ = request;
  helperReply_ = std::move(reply);
}
void ControllerModel::UnplugAfter(std::size_t transfers) {
  Lock lock(mutex_);
  unplugCountdown_ = transfers;
  if (transfers == 0) Unplug();
}
void ControllerModel::CutPowerInEepromWrite(std::uint64_t steps, TornEepromByte torn, bool glitchedStop) {
  Lock lock(mutex_);
  chip_->Eeprom().PlanCut(steps, std::move(torn), glitchedStop);
}
std::uint64_t ControllerModel::EepromWriteSteps() const { Lock lock(mutex_); return chip_->Eeprom().WriteSteps(); }
std::vector<EepromPageWrite> ControllerModel::EepromPageWrites() const {
  Lock lock(mutex_);
  std::vector<EepromPageWrite> writes;
  for (const auto& write : chip_->Eeprom().PageWrites()) writes.push_back({write.firstStep, write.address, write.bytes});
  return writes;
}
void ControllerModel::Unplug() {
  Lock lock(mutex_);
  unplugCountdown_.reset();
  // A second unplug ends here, as does one made by a sink while the first is still failing
  // transfers, since plugged_ is already false by then.
  if (!plugged_) return;
  plugged_ = false;
  claims_.clear();
  FailPending(-ENODEV);
  UpdateCoreRunning();  // no power, no code
  // Leaving is reported only for a controller that was on the bus; code still enumerating had not
  // come onto it.
  if (presenceSink_ && onBus_) presenceSink_(false);
}
void ControllerModel::Replug() {
  Lock lock(mutex_);
  unplugCountdown_.reset();
  // Powered on while still off the bus, so that it comes back with its new identity.
  PowerCycle();
  // For a controller that was still plugged in this is just a power cycle, which has already made
  // any presence report that was due.
  if (plugged_) return;
  plugged_ = true;
  if (presenceSink_ && onBus_) presenceSink_(true);  // code on the core: once it has enumerated
}
void ControllerModel::SetEepromDisconnected(bool disconnected) { Lock lock(mutex_); eepromDisconnected_ = disconnected; }
EepromTraffic ControllerModel::Traffic() const {
  Lock lock(mutex_);
  // Adding the bytes from before the last power-on keeps the total growing across power cycles.
  return {i2cBytesBefore_ + chip_->I2c().BytesOnBus(), chip_->Eeprom().WriteCycles()};
}
void ControllerModel::SetEepromTiming(const EepromTiming& timing) {
  Lock lock(mutex_);
  timing_ = timing;
  // Code on the core meets the same timing on its I2C bus: the bytes at the clock its I2CTL
  // selects, the part's write cycle.
  chip_->I2c().SetTiming({timing.realTime});
  // Without real time a write cycle takes no time. With it, a writeCycleUs of 5000 becomes
  // 5,000,000,000 picoseconds.
  chip_->Eeprom().SetWriteCycle(timing.realTime ? chip::Picoseconds(std::chrono::microseconds(timing.writeCycleUs))
                                                : chip::Picoseconds(0));
  // The constructor calls this before Boot, while mode_ is still BareChip, so this step is skipped
  // then.
  if (mode_ == Mode::ControllerFirmware) SetFirmwareI2cClock();
}
bool ControllerModel::Plugged() const { Lock lock(mutex_); return plugged_; }
ControllerModel::DeviceStrings ControllerModel::Strings() const {
  Lock lock(mutex_);
  return servedStrings_;
}

std::uint64_t ControllerModel::PowerOns() const { Lock lock(mutex_); return powerOns_; }
bool ControllerModel::Claim(const void* owner, unsigned number) {
  Lock lock(mutex_);
  // emplace leaves an existing entry alone: if A holds interface 0, A claiming it again gets true
  // and B gets false, with A still the owner.
  const auto [it, inserted] = claims_.emplace(number, owner);
  return inserted || it->second == owner;
}
void ControllerModel::ReleaseClaim(const void* owner, unsigned number) {
  Lock lock(mutex_);
  // The owner is compared so that one connection cannot free an interface another holds; releasing
  // an unclaimed one does nothing.
  if (const auto it = claims_.find(number); it != claims_.end() && it->second == owner) claims_.erase(it);
}
void ControllerModel::ReleaseClaims(const void* owner) {
  Lock lock(mutex_);
  std::erase_if(claims_, [owner](const auto& claim) { return claim.second == owner; });
}
bool ControllerModel::InterfaceClaimed(unsigned number) const { Lock lock(mutex_); return claims_.count(number) != 0; }

}  // namespace qm520emu
