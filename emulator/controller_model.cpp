/*
 * Takes control and bulk transfers for an emulated FX2 controller, lets armed faults alter them,
 * and either completes them at once or parks their tokens. A packet on the command endpoint runs
 * through RunCommand, its reply enters replies_, and DeliverReply hands it to an IN transfer that
 * comes later or already waits in waitingIn_. Parked transfers end through Deliver when a reply
 * comes or FailPending fails them; Cancel drops them silently. With code on the chip's core, bulk
 * transfers and the requests it answers go there instead. The private helpers here take no lock
 * and rely on their caller holding the mutex.
 */
#include "emulator/controller_model.h"

#include <algorithm>
#include <cerrno>

#include "emulator/stand_in_firmware.h"
#include "fx2image/fx2_chip.h"

namespace qm520emu {
namespace {

using fx2::kFirmwareLoadRequest;
constexpr std::uint8_t kTypeMask = 0x60;
constexpr std::uint8_t kTypeStandard = 0x00;
constexpr std::uint8_t kTypeVendor = 0x40;
constexpr std::uint8_t kDirectionIn = 0x80;
constexpr std::uint16_t kBulkPacketSize = 512;
constexpr std::size_t kReplyBuffers = 4;

using Bytes = std::vector<std::uint8_t>;
using Lock = std::lock_guard<std::recursive_mutex>;

Completion Done(int status = 0, Bytes data = {}, std::size_t actual = 0) {
  return Completion{status, std::move(data), actual};
}

template <typename Record>
void Log(std::deque<Record>& log, Record record) {
  if (log.size() >= kLogLimit) log.pop_front();
  log.push_back(std::move(record));
}

bool Matches(FaultTarget target, bool isControl, bool isOut) {
  switch (target) {
    case FaultTarget::Any: return true;
    case FaultTarget::Control: return isControl;
    case FaultTarget::BulkOut: return !isControl && isOut;
    case FaultTarget::BulkIn: return !isControl && !isOut;
  }
  return false;
}

}  // namespace

ControllerModel::ControllerModel(const ControllerConfig& config)
    : ram_(kRamSize, 0),
      scratchRam_(kScratchSize, 0),
      eepromDisconnected_(config.eepromDisconnected),
      timing_(config.timing),
      enumerationReport_(config.enumerationReport) {
  eeprom_ = config.eeprom;
  if (eeprom_.empty())
    eeprom_ = MakeControllerImage({0x04B4, 0x8613, config.firmwareMajor, config.firmwareMinor, kSampleImageSize});
  // Fixes the image at kEepromSize: a shorter one is padded with 0xFF, the value of erased cells,
  // and a longer one is cut.
  eeprom_.resize(kEepromSize, 0xFF);
  // Held through Boot, so that chip-thread work that needs mutex_ cannot see the model half set
  // up.
  Lock lock(mutex_);
  chip_ = std::make_unique<chip::Fx2Chip>(ram_, scratchRam_, eeprom_, ChipHardware());
  // While an enumeration waits on the code, the chip's thread goes on looking even when the code
  // idles, so that code that leaves a request unanswered fails it in its time. While a transfer
  // waits on the code, the chip runs ahead for its answer.
  chipThread_ = std::make_unique<chip::ChipThread>(
      mutex_, *chip_, [this] { AfterChipSlice(); }, [this] { return enumeration_.has_value(); },
      [this] { return activeControl_.has_value() || !coreBulk_.empty() || enumeration_.has_value(); });
  SetEepromTiming(timing_);
  Boot();
}

// Ends the chip thread while the members its callbacks read still exist. The mutex is not taken,
// because a thread waiting for it could then never finish.
ControllerModel::~ControllerModel() { chipThread_.reset(); }

void ControllerModel::SetCompletionSink(std::function<void(UrbToken, Completion)> sink) {
  Lock lock(mutex_);
  completionSink_ = std::move(sink);
}

void ControllerModel::SetIdentitySink(std::function<void()> sink) {
  Lock lock(mutex_);
  identitySink_ = std::move(sink);
}

void ControllerModel::SetPresenceSink(std::function<void(bool)> sink) {
  Lock lock(mutex_);
  presenceSink_ = std::move(sink);
}

void ControllerModel::PowerCycle() {
  Lock lock(mutex_);
  FailPending(-ENODEV);
  ++powerOns_;
  claims_.clear();  // the device that held them is gone
  infoOverride_.reset();
  // Boot may change onBus_, so the old value is kept to report only a real change. During Replug
  // plugged_ is still false, which keeps this silent and leaves the report to Replug.
  const bool wasOnBus = onBus_;
  Boot();
  // Code on the core comes onto the bus once it has answered its enumeration; the modelled
  // firmware and the bare chip at once.
  if (presenceSink_ && plugged_ && wasOnBus != onBus_) presenceSink_(onBus_);
  bulkOut_.clear();
  bulkIn_.clear();
  controls_.clear();
  transfers_ = 0;
  if (identitySink_) identitySink_();
}

// ---- faults and the transfer count ----

std::optional<Fault> ControllerModel::TakeFault(Kind kind, bool delivery) {
  // Finds the first armed fault that fits this transfer and uses up one hit. A transfer may ask
  // twice: with delivery false before it is carried out, for faults that replace its outcome, and
  // with delivery true once there is an answer to alter.
  const bool isControl = kind == Kind::Control;
  const bool isOut = kind == Kind::BulkOut;
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if (!Matches(it->target, isControl, isOut)) continue;
    const bool atDelivery = it->fault == Fault::ShortRead || it->fault == Fault::Status0D ||
                            it->fault == Fault::Status11;
    if (atDelivery != delivery) continue;
    if (it->fault == Fault::ShortRead && isOut) continue;
    // Status bytes and late replies belong to bulk IN alone, so one armed for any target passes
    // over other transfers without using up its skip or remaining counts.
    if ((it->fault == Fault::Status0D || it->fault == Fault::Status11 || it->fault == Fault::LateReply) &&
        kind != Kind::BulkIn)
      continue;
    // A skipped fault lets the search go on, so one transfer can count down several armed faults
    // and still be hit by a later one.
    if (it->skip > 0) {
      --it->skip;
      continue;
    }
    const Fault fault = it->fault;
    // A remaining of -1 is not counted down and lasts until ClearFaults. The fault was copied
    // first because erase invalidates the iterator.
    if (it->remaining > 0 && --it->remaining == 0) faults_.erase(it);
    return fault;
  }
  return std::nullopt;
}

bool ControllerModel::CountTransfer() {
  if (unplugCountdown_ && *unplugCountdown_ == 0) {
    Unplug();
    return false;
  }
  ++transfers_;
  return true;
}

// With a countdown of 2, the first transfer leaves 1 and the second 0, and the controller then
// goes away. The second keeps a result it already has, while one left pending fails with the
// others.
void ControllerModel::AfterTransfer() {
  if (unplugCountdown_ && *unplugCountdown_ > 0 && --*unplugCountdown_ == 0) Unplug();
}

void ControllerModel::FailPending(int status) {
  // The tokens are copied and the containers emptied before these are delivered, so a sink that
  // calls back into the model finds none of them pending and cannot disturb the loop.
  std::vector<UrbToken> tokens(stuck_.begin(), stuck_.end());
  for (const auto& [token, length] : waitingIn_) tokens.push_back(token);
  stuck_.clear();
  waitingIn_.clear();
  lateReplies_.clear();
  FailChipControls(status);
  for (const UrbToken token : tokens) Deliver(token, Done(status));
}

bool ControllerModel::Cancel(UrbToken token) {
  Lock lock(mutex_);
  if (activeControl_ && activeControl_->token == token) {
    // The host gave up: the endpoint takes the next SETUP, which ends this transfer.
    activeControl_.reset();
    StartNextChipControl();
    return true;
  }
  if (const auto queued = std::find_if(chipControls_.begin(), chipControls_.end(),
                                       [token](const ChipControl& control) { return control.token == token; });
      queued != chipControls_.end()) {
    chipControls_.erase(queued);
    return true;
  }
  if (stuck_.erase(token)) {
    // The reply this transfer was late for arrives now, for whoever reads next.
    if (const auto late = lateReplies_.find(token); late != lateReplies_.end()) {
      // Passing true puts it ahead of newer replies, so the next read gets the answer to the
      // abandoned request. With all kReplyBuffers in use it is dropped.
      QueueReply(std::move(late->second), true);
      lateReplies_.erase(late);
      ServeWaitingIn();
    }
    return true;
  }
  const auto it = std::find_if(waitingIn_.begin(), waitingIn_.end(),
                               [token](const auto& entry) { return entry.first == token; });
  if (it == waitingIn_.end()) return false;
  waitingIn_.erase(it);
  return true;
}

void ControllerModel::ClearHalt(std::uint8_t endpoint) {
  Lock lock(mutex_);
  if (endpoint == kReplyInEndpoint) replies_.clear();
}

// ---- control transfers ----

std::optional<Completion> ControllerModel::SubmitControl(UrbToken token, const SetupPacket& setup,
                                                         const Bytes& outData) {
  Lock lock(mutex_);
  if (FirmwareOnCoreAnswers(setup)) return SubmitToCore(token, setup, outData);
  // Standard requests served here return before CountTransfer, so they do not move the unplug
  // countdown, meet armed faults or appear in controls_.
  if ((setup.requestType & kTypeMask) == kTypeStandard) return StandardControl(setup);
  if (!CountTransfer()) return Done(-ENODEV);
  std::optional<Completion> result;
  const auto fault = TakeFault(Kind::Control, false);
  if (fault == Fault::Stall) {
    result = Done(-EPIPE);
  } else if (fault == Fault::Timeout) {
    stuck_.insert(token);
  } else {
    result = VendorControl(setup, outData);
    // ShortRead takes one byte off a finished IN answer, and actual shrinks with data to keep the
    // two equal: 8 bytes become 7.
    if (result && (setup.requestType & kDirectionIn) && TakeFault(Kind::Control, true) == Fault::ShortRead &&
        result->actual > 0) {
      result->data.pop_back();
      --result->actual;
    }
  }
  ControlRecord record{setup.requestType, setup.request, setup.value, setup.index, setup.length,
                       (setup.requestType & kDirectionIn) ? (result ? result->data : Bytes{}) : outData};
  Log(controls_, std::move(record));
  AfterTransfer();
  return result;
}

std::optional<Completion> ControllerModel::StandardControl(const SetupPacket& setup) {
  constexpr std::uint8_t kGetStatus = 0x00, kGetDescriptor = 0x06, kGetConfiguration = 0x08;
  switch (setup.request) {
    case kGetStatus: return Done(0, Bytes{0, 0}, 2);
    case kGetConfiguration: return Done(0, Bytes{1}, 1);
    case kGetDescriptor: {
      const std::uint8_t type = setup.value >> 8;
      Bytes descriptor = type == 1 ? DeviceDescriptor() : type == 2 ? ConfigDescriptor() : Bytes{};
      if (descriptor.empty()) return Done(-EPIPE);
      if (descriptor.size() > setup.length) descriptor.resize(setup.length);
      // Taken first, because the arguments of Done may be evaluated in any order and the move
      // could empty descriptor before its size is read.
      const std::size_t size = descriptor.size();
      return Done(0, std::move(descriptor), size);
    }
    default:
      // SET_CONFIGURATION, SET_INTERFACE, CLEAR_FEATURE and the like need no answer.
      return (setup.requestType & kDirectionIn) ? Done(-EPIPE) : Done();
  }
}

std::optional<Completion> ControllerModel::VendorControl(const SetupPacket& setup, const Bytes& outData) {
  const bool in = setup.requestType & kDirectionIn;
  if ((setup.requestType & kTypeMask) != kTypeVendor) return Done(-EPIPE);
  if (setup.request == kFirmwareLoadRequest) {
    // Served by the chip itself, whatever firmware runs.
    if (!in) {
      WriteChipMemory(setup.value, outData);
      return Done(0, {}, outData.size());
    }
    Bytes data = ReadChipMemory(setup.value, setup.length);
    return Done(0, data, data.size());
  }
  return Done(-EPIPE);
}

// ---- bulk transfers ----

std::optional<Completion> ControllerModel::SubmitBulk(UrbToken token, std::uint8_t endpoint,
                                                      const Bytes& outData, std::size_t inLength) {
  Lock lock(mutex_);
  const bool in = endpoint & kDirectionIn;
  if (mode_ == Mode::CodeOnCore) return SubmitBulkToCore(token, endpoint, outData, inLength);
  if (std::find(kEndpoints.begin(), kEndpoints.end(), endpoint) == kEndpoints.end()) return Done(-ENOENT);
  if (!CountTransfer()) return Done(-ENODEV);
  std::optional<Completion> result;
  const auto fault = TakeFault(in ? Kind::BulkIn : Kind::BulkOut, false);
  const bool firmwareRuns = mode_ == Mode::ControllerFirmware && !cpuHeld_;
  if (fault == Fault::Stall) {
    result = Done(-EPIPE);
  } else if (fault == Fault::Timeout) {
    stuck_.insert(token);
  } else if (fault == Fault::LateReply) {
    stuck_.insert(token);
    // The reply leaves the queue under this token, so other reads cannot get it; Cancel puts it
    // back when the host gives up. With no reply ready the transfer just hangs.
    if (firmwareRuns && endpoint == kReplyInEndpoint && !replies_.empty()) {
      lateReplies_[token] = std::move(replies_.front());
      replies_.pop_front();
    }
  } else if (!in) {
    Log(bulkOut_, BulkRecord{endpoint, outData});
    if (!firmwareRuns) {
      stuck_.insert(token);  // nobody takes the packet: NAKed until the host gives up
    } else {
      // The reply is queued within the OUT itself, so ServeWaitingIn below can hand it at once to
      // an IN submitted earlier. Packets on the other OUT endpoint are accepted but produce no
      // reply.
      if (endpoint == kCommandOutEndpoint) QueueReply(RunCommand(firmware_, outData), false);
      result = Done(0, {}, outData.size());
    }
  } else if (scriptedReply_) {
    // The scripted bytes stand in for the reply this transfer would have taken.
    result = DeliverReply(std::move(*scriptedReply_), inLength);
    scriptedReply_.reset();
    if (!replies_.empty()) replies_.pop_front();
  } else if (firmwareRuns && endpoint == kReplyInEndpoint && !replies_.empty()) {
    result = DeliverReply(std::move(replies_.front()), inLength);
    replies_.pop_front();
  } else if (firmwareRuns && endpoint == kReplyInEndpoint) {
    waitingIn_.emplace_back(token, inLength);
  } else {
    stuck_.insert(token);
  }
  ServeWaitingIn();
  AfterTransfer();
  return result;
}

void ControllerModel::QueueReply(Bytes reply, bool first) {
  if (replies_.size() >= kReplyBuffers) return;  // every buffer full: the firmware cannot commit it
  if (first) replies_.push_front(std::move(reply));
  else replies_.push_back(std::move(reply));
}

void ControllerModel::ServeWaitingIn() {
  // A reply that a waiting IN transfer can take now.
  if (replies_.empty() || waitingIn_.empty()) return;
  const auto [waitingToken, length] = waitingIn_.front();
  // Both queue heads are removed before Deliver, so that a sink which submits or cancels a
  // transfer meets queues already up to date.
  waitingIn_.pop_front();
  Completion completion = DeliverReply(std::move(replies_.front()), length);
  replies_.pop_front();
  Deliver(waitingToken, std::move(completion));
}

Completion ControllerModel::DeliverReply(Bytes reply, std::size_t inLength) {
  // Faults come before the length check: a ShortRead on a 65-byte reply makes it fit a 64-byte
  // request. The status faults overwrite only byte 0 and leave the rest of the reply as it was.
  if (const auto fault = TakeFault(Kind::BulkIn, true)) {
    if (*fault == Fault::Status0D && !reply.empty()) reply[0] = kStatusFault;
    if (*fault == Fault::Status11 && !reply.empty()) reply[0] = kStatusUnsupported;
    if (*fault == Fault::ShortRead && !reply.empty()) reply.pop_back();
  }
  int status = 0;
  if (reply.size() > inLength) {
    // The device sent more than the host asked for.
    status = -EOVERFLOW;
    reply.resize(inLength);
  }
  Log(bulkIn_, BulkRecord{kReplyInEndpoint, reply});
  const std::size_t size = reply.size();
  return Done(status, std::move(reply), size);
}

// ---- descriptors ----

std::vector<std::uint8_t> ControllerModel::DeviceDescriptor() const {
  Lock lock(mutex_);
  if (servedDevice_) return *servedDevice_;  // what code on the core served its enumeration
  auto lo = [](std::uint16_t v) { return static_cast<std::uint8_t>(v & 0xFF); };
  auto hi = [](std::uint16_t v) { return static_cast<std::uint8_t>(v >> 8); };
  return {18,   0x01, 0x00, 0x02, 0xFF, 0xFF, 0xFF, 64, lo(vendorId_), hi(vendorId_), lo(productId_),
          hi(productId_), lo(deviceId_), hi(deviceId_), 0, 0, 0, 1};
}

std::vector<std::uint8_t> ControllerModel::ConfigDescriptor() const {
  {
    Lock lock(mutex_);
    if (servedConfig_) return *servedConfig_;
  }
  // 9 bytes for the configuration, 9 for the interface and 7 for each endpoint: 18 + 7 * 4 = 46.
  // The count follows kEndpoints, but the total must still fit in one byte.
  constexpr std::uint8_t kTotal = 9 + 9 + 7 * kEndpoints.size();
  Bytes config{9, 0x02, kTotal, 0, 1, 1, 0, 0x80, 50, 9, 0x04, 0, 0, kEndpoints.size(), 0xFF, 0xFF, 0xFF, 0};
  for (const std::uint8_t endpoint : kEndpoints) {
    const Bytes entry{7, 0x05, endpoint, 0x02, kBulkPacketSize & 0xFF, kBulkPacketSize >> 8, 0};
    config.insert(config.end(), entry.begin(), entry.end());
  }
  return config;
}

}  // namespace qm520emu
