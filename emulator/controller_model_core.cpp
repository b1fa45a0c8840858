// Code on the chip's core: which requests reach its endpoint 0, the transfers it answers one at
// a time as the control pipe takes them, and the synchronous requests that wait for it.
#include <algorithm>
#include <cerrno>
#include <set>

#include "emulator/controller_model.h"
#include "fx2image/fx2_chip.h"

namespace qm520emu {
namespace {

constexpr std::uint8_t kTypeMask = 0x60;
constexpr std::uint8_t kTypeStandard = 0x00;
constexpr std::uint8_t kTypeVendor = 0x40;
constexpr std::uint8_t kDirectionIn = 0x80;
using fx2::kFirmwareLoadRequest;
constexpr std::uint8_t kEepromRequest = 0xA2;
constexpr std::uint8_t kSetAddressRequest = 0x05;
// A URB carries no timeout: the host cancels it when it gives up.
constexpr chip::Picoseconds kNoTimeout = std::chrono::hours(24 * 30);
// The soonest a host's next control transfer follows the last one's status stage (the host
// controller, the kernel and the program between them).
constexpr chip::Picoseconds kHostTurnaround = std::chrono::microseconds(50);

template <typename Record>
void Log(std::deque<Record>& log, Record record) {
  if (log.size() >= kLogLimit) log.pop_front();
  log.push_back(std::move(record));
}

}  // namespace

// 0xA0 and SET_ADDRESS are the chip's hardware, whatever the code does.
bool ControllerModel::ChipHardwareAnswers(const SetupPacket& setup) const {
  const std::uint8_t type = setup.requestType & kTypeMask;
  return (type == kTypeVendor && setup.request == kFirmwareLoadRequest) ||
         (type == kTypeStandard && setup.request == kSetAddressRequest && !(setup.requestType & kDirectionIn));
}

// With USBCS.RENUM set, every other request goes to the code through SUDAV; with it clear the
// chip's default device answers them, as for a bare chip.
bool ControllerModel::FirmwareOnCoreAnswers(const SetupPacket& setup) const {
  return mode_ == Mode::CodeOnCore && chip_->Endpoint0().Renumerated() && !ChipHardwareAnswers(setup);
}

std::optional<Completion> ControllerModel::SubmitToCore(UrbToken token, const SetupPacket& setup, const Bytes& outData) {
  if ((setup.requestType & kTypeMask) != kTypeStandard) {
    if (!CountTransfer()) return Completion{-ENODEV, {}, 0};
    std::optional<Completion> intercepted;
    if (InterceptAtEndpoint0(token, setup, intercepted)) {
      Log(controls_, ControlRecord{setup.requestType, setup.request, setup.value, setup.index, setup.length,
                                   (setup.requestType & kDirectionIn) ? (intercepted ? intercepted->data : Bytes{}) : outData});
      AfterTransfer();
      return intercepted;
    }
  }
  chipControls_.push_back({token, setup, outData});
  submitting_ = token;
  if (!activeControl_) StartNextChipControl();
  return TakeImmediate();
}

// An armed stall or timeout, or the helper double's answer, takes a vendor request at endpoint 0
// before the code sees it, as the modelled firmware's requests meet them. Returns whether one
// did; `result` is then its completion, or nothing while it hangs until the host gives up.
bool ControllerModel::InterceptAtEndpoint0(UrbToken token, const SetupPacket& setup, std::optional<Completion>& result) {
  const auto fault = TakeFault(Kind::Control, false);
  if (fault == Fault::Stall) {
    result = Completion{-EPIPE, {}, 0};
    return true;
  }
  if (fault == Fault::Timeout) {
    stuck_.insert(token);
    result.reset();
    return true;
  }
  const bool in = setup.requestType & kDirectionIn;
  if (in && helperReply_ && (setup.requestType & kTypeMask) == kTypeVendor && setup.request == helperRequest_) {
    if (helperReply_->empty()) {
      result = Completion{-EPIPE, {}, 0};
      return true;
    }
    Bytes data = *helperReply_;
    if (data.size() > setup.length) data.resize(setup.length);
    const std::size_t size = data.size();
    result = Completion{0, std::move(data), size};
    return true;
  }
  return false;
}

// Faults that hit the data of an answer the code gave, on its way to the host.
void ControllerModel::FaultAnswerFromCore(const SetupPacket& setup, Completion& completion) {
  if (!(setup.requestType & kDirectionIn) || completion.status != 0) return;
  if (TakeFault(Kind::Control, true) == Fault::ShortRead && completion.actual > 0) {
    completion.data.pop_back();
    --completion.actual;
  }
  if (corruptReadAt_ && (setup.requestType & kTypeMask) == kTypeVendor && setup.request == kEepromRequest) {
    const std::size_t offset = static_cast<std::uint16_t>(*corruptReadAt_ - setup.value);
    if (offset < completion.data.size()) completion.data[offset] ^= 0xFF;
  }
}

bool ControllerModel::WaitsForCode(UrbToken token) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const auto is = [token](const auto& transfer) { return transfer.token == token; };
  return (activeControl_ && activeControl_->token == token) ||
         std::any_of(chipControls_.begin(), chipControls_.end(), is) ||
         std::any_of(coreBulk_.begin(), coreBulk_.end(), is);
}

void ControllerModel::StartNextChipControl() {
  while (!activeControl_ && !chipControls_.empty()) {
    activeControl_ = std::move(chipControls_.front());
    chipControls_.pop_front();
    const SetupPacket& s = activeControl_->setup;
    chipThread_->CatchUp();
    LetHostTurnAround();
    chip_->Endpoint0().BeginControl({s.requestType, s.request, s.value, s.index, s.length}, activeControl_->out,
                                    kNoTimeout);
    chipThread_->Wake();
    AfterChipSlice();  // the endpoint may have ended it at once (off the bus)
  }
}

// Bulk transfers to the code's endpoints: each waits, in the order they came, until the code has
// armed its OUT endpoint or committed an IN packet.
std::optional<Completion> ControllerModel::SubmitBulkToCore(UrbToken token, std::uint8_t endpoint, const Bytes& outData,
                                                            std::size_t inLength) {
  if (!chip::BulkEndpoints::Exists(endpoint)) return Completion{-ENOENT, {}, 0};
  if (!CountTransfer()) return Completion{-ENODEV, {}, 0};
  if (!(endpoint & kDirectionIn)) Log(bulkOut_, BulkRecord{endpoint, outData});
  coreBulk_.push_back({token, endpoint, outData, 0, inLength});
  AfterTransfer();
  chipThread_->CatchUp();
  submitting_ = token;
  ServeCoreBulk();
  return TakeImmediate();
}

// A transfer that ends while it is being submitted is answered by the submit itself.
std::optional<Completion> ControllerModel::TakeImmediate() {
  submitting_.reset();
  std::optional<Completion> completion = std::move(immediate_);
  immediate_.reset();
  return completion;
}

void ControllerModel::ServeCoreBulk() {
  auto& bulk = chip_->Bulk();
  std::set<std::uint8_t> blocked;  // an endpoint's transfers go in order
  for (auto it = coreBulk_.begin(); it != coreBulk_.end();) {
    if (blocked.count(it->endpoint)) {
      ++it;
      continue;
    }
    const bool in = it->endpoint & kDirectionIn;
    std::optional<Completion> done;
    if (in) {
      Bytes packet;
      const auto result = bulk.HostIn(it->endpoint, packet);
      if (result == chip::BulkEndpoints::HostResult::Stall) {
        done = Completion{-EPIPE, {}, 0};
      } else if (result == chip::BulkEndpoints::HostResult::Taken) {
        const int status = packet.size() > it->inLength ? -EOVERFLOW : 0;
        packet.resize(std::min(packet.size(), it->inLength));
        Log(bulkIn_, BulkRecord{it->endpoint, packet});
        const std::size_t size = packet.size();
        done = Completion{status, std::move(packet), size};
      }
    } else {
      // One packet at a time; a zero-length transfer is one empty packet.
      for (;;) {
        const std::size_t n = std::min(it->out.size() - it->sent, chip::BulkEndpoints::PacketSize(it->endpoint));
        const Bytes packet(it->out.begin() + static_cast<std::ptrdiff_t>(it->sent),
                           it->out.begin() + static_cast<std::ptrdiff_t>(it->sent + n));
        const auto result = bulk.HostOut(it->endpoint, packet);
        if (result == chip::BulkEndpoints::HostResult::Stall) {
          done = Completion{-EPIPE, {}, it->sent};
          break;
        }
        if (result == chip::BulkEndpoints::HostResult::Nak) break;
        it->sent += n;
        chip_->NoteEndpointEvents();
        chipThread_->Wake();
        if (it->sent >= it->out.size()) {
          done = Completion{0, {}, it->sent};
          break;
        }
      }
    }
    if (!done) {
      blocked.insert(it->endpoint);
      ++it;
      continue;
    }
    const UrbToken token = it->token;
    it = coreBulk_.erase(it);
    chip_->NoteEndpointEvents();
    chipThread_->Wake();
    Deliver(token, std::move(*done));
  }
}

// The code gets the time a real host leaves it between two control transfers, to finish with the
// last one: this thread may have lost the CPU and the chip's own may be behind (firmware built
// on fx2lib clears its SETUP flag in its main loop after the status stage, and would miss a
// SETUP that came at once).
void ControllerModel::LetHostTurnAround() {
  if (mode_ != Mode::CodeOnCore || cpuHeld_ || !plugged_ || !lastControlEnd_) return;
  const std::uint64_t now = chip_->Core().ElapsedPicoseconds();
  const auto soonest = *lastControlEnd_ + static_cast<std::uint64_t>(kHostTurnaround.count());
  if (now < soonest) chip_->Run(chip::Picoseconds(static_cast<std::int64_t>(soonest - now)));
}

void ControllerModel::AfterChipSlice() {
  // A cut planned inside an EEPROM write took the power: the controller goes as when unplugged,
  // and what the code was answering never gets its status stage.
  if (chip_->PowerCut() && plugged_) {
    Unplug();
    return;
  }
  WatchConnection();
  CheckEnumerationProgress();
  if (!coreBulk_.empty()) ServeCoreBulk();
  FinishChipControl();
}

// The control transfer endpoint 0 was serving, once it has ended: its completion goes out, and
// the next one waiting begins.
void ControllerModel::FinishChipControl() {
  if (!activeControl_) return;
  auto& ep0 = chip_->Endpoint0();
  if (ep0.Status() == chip::ControlStatus::Pending) return;
  const ChipControl control = std::move(*activeControl_);
  activeControl_.reset();
  lastControlEnd_ = chip_->Core().ElapsedPicoseconds();
  chip::ControlResult result = ep0.TakeResult();
  const bool in = control.setup.requestType & kDirectionIn;
  Completion completion;
  switch (result.status) {
    case chip::ControlStatus::Done:
      completion.actual = in ? result.data.size() : control.out.size();
      if (in) completion.data = std::move(result.data);
      break;
    case chip::ControlStatus::Stalled: completion.status = -EPIPE; break;
    case chip::ControlStatus::TimedOut: completion.status = -ETIMEDOUT; break;
    default: completion.status = -ENODEV; break;
  }
  if ((control.setup.requestType & kTypeMask) != kTypeStandard) {
    const SetupPacket& s = control.setup;
    FaultAnswerFromCore(s, completion);
    Log(controls_, ControlRecord{s.requestType, s.request, s.value, s.index, s.length, in ? completion.data : control.out});
    AfterTransfer();
  }
  Deliver(control.token, std::move(completion));
  StartNextChipControl();
}

void ControllerModel::Deliver(UrbToken token, Completion completion) {
  if (token == kEnumerationToken) {
    OnEnumerationAnswer(completion);
    return;
  }
  if (submitting_ == token) {
    immediate_ = std::move(completion);
    return;
  }
  if (const auto it = awaited_.find(token); it != awaited_.end()) {
    it->second = std::move(completion);
    completed_.notify_all();
    return;
  }
  if (completionSink_) completionSink_(token, std::move(completion));
}

void ControllerModel::FailChipControls(int status) {
  std::vector<UrbToken> tokens;
  for (const auto& bulk : coreBulk_) tokens.push_back(bulk.token);
  coreBulk_.clear();
  if (activeControl_) tokens.push_back(activeControl_->token);
  for (const auto& control : chipControls_) tokens.push_back(control.token);
  activeControl_.reset();
  chipControls_.clear();
  for (const UrbToken token : tokens) Deliver(token, Completion{status, {}, 0});
}

std::optional<Completion> ControllerModel::AwaitCompletion(UrbToken token, std::chrono::milliseconds timeout) {
  awaited_[token];
  const auto done = [&] { return awaited_[token].has_value(); };
  if (timeout.count() == 0) completed_.wait(mutex_, done);
  else completed_.wait_for(mutex_, timeout, done);
  std::optional<Completion> completion = std::move(awaited_[token]);
  awaited_.erase(token);
  if (!completion) Cancel(token);
  return completion;
}

void ControllerModel::UpdateCoreRunning() {
  chipThread_->SetCpuRunning(mode_ == Mode::CodeOnCore && !cpuHeld_ && plugged_);
}

// What a C2 boot leaves for the code it releases: RENUM set, so the code answers the host's
// requests; DISCON as the config byte's bit 6 says; the I2C clock as its bit 0 says.
void ControllerModel::BootCode(std::uint8_t configByte) {
  auto& ep0 = chip_->Endpoint0();
  ep0.SetRenumerated(true);
  ep0.SetDisconnected((configByte & 0x40) != 0);
  ep0.TakeConnectionChange();
  chip_->I2c().Write(chip::kI2ctl, configByte & chip::i2ctl::k400Khz);
  chip_->ResetCpu();
  onBus_ = false;  // until the code has answered its enumeration
}

chip::Ep0Hardware ControllerModel::ChipHardware() {
  chip::Ep0Hardware hardware;
  hardware.defaultDescriptor = [this](std::uint8_t type, std::uint8_t, std::uint16_t) -> std::optional<Bytes> {
    if (type == 1) return DeviceDescriptor();
    if (type == 2) return ConfigDescriptor();
    return std::nullopt;
  };
  hardware.firmwareLoad = [this](std::uint16_t address, std::span<std::uint8_t> data, bool in) {
    if (in) {
      const Bytes read = ReadChipMemory(address, data.size());
      std::copy(read.begin(), read.end(), data.begin());
    } else {
      WriteChipMemory(address, Bytes(data.begin(), data.end()));
    }
    return true;
  };
  hardware.readMemory = [this](std::uint16_t address) { return chip_->ReadXdata(address); };
  return hardware;
}

}  // namespace qm520emu
