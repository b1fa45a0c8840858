// Enumeration as the kernel does it, for code on the chip's core: when the chip connects (a C2
// boot without DISCON, or the code clearing DISCON) or the host resets it (USBDEVFS_RESET), a
// bus reset, then GET_DESCRIPTOR(device, 64), SET_ADDRESS, the device descriptor, the
// configuration (9 bytes, then wTotalLength), string 0 and the strings the device descriptor
// names (product, manufacturer, serial number, as the kernel reads them), and
// SET_CONFIGURATION, each through endpoint 0 with a timeout. Only once the code has answered
// them does the device come onto the bus, with the descriptors and strings it served; code
// that serves no descriptors stays off it. A string the code stalls or leaves unanswered is
// left out, as the kernel leaves it out, and the enumeration goes on. Code that sets DISCON
// leaves the bus: connections to it are dead.
#include <cerrno>
#include <cstdio>
#include <string>

#include "emulator/controller_model.h"
#include "emulator/string_descriptor.h"

namespace qm520emu {
namespace {

// What the kernel gives a request of its enumeration before it gives up (it waits 5 s and tries
// again; one shorter try keeps a device that never answers from holding its bus for long).
constexpr std::chrono::seconds kEnumerationTimeout{1};
// The longest USBDEVFS_RESET waits for its re-enumeration: every request's timeout, and more.
constexpr std::chrono::seconds kResetTimeout{15};
constexpr std::chrono::milliseconds kResetLook{100};
constexpr std::uint8_t kDeviceType = 1, kConfigType = 2, kStringType = 3;
constexpr std::uint16_t kStringLength = 255;  // as the kernel asks

using Step = ControllerModel::EnumerationStep;

SetupPacket GetDescriptor(std::uint8_t type, std::uint16_t length, std::uint8_t index = 0, std::uint16_t language = 0) {
  return {0x80, 0x06, static_cast<std::uint16_t>(type << 8 | index), language, length};
}

const char* StepName(Step step) {
  switch (step) {
    case Step::kDevice64: return "GET_DESCRIPTOR(device, 64)";
    case Step::kSetAddress: return "SET_ADDRESS";
    case Step::kDevice: return "GET_DESCRIPTOR(device)";
    case Step::kConfig9: return "GET_DESCRIPTOR(configuration, 9)";
    case Step::kConfig: return "GET_DESCRIPTOR(configuration)";
    case Step::kLanguages: return "GET_DESCRIPTOR(string 0)";
    case Step::kProduct: return "GET_DESCRIPTOR(string iProduct)";
    case Step::kManufacturer: return "GET_DESCRIPTOR(string iManufacturer)";
    case Step::kSerial: return "GET_DESCRIPTOR(string iSerialNumber)";
    default: return "SET_CONFIGURATION";
  }
}

bool IsString(Step step) { return step >= Step::kLanguages && step <= Step::kSerial; }

// Where in the device descriptor each string's index is.
std::size_t IndexOffset(Step step) { return step == Step::kProduct ? 15 : step == Step::kManufacturer ? 14 : 16; }

}  // namespace

bool ControllerModel::OnBus() const {
  std::lock_guard lock(mutex_);
  return onBus_;
}

bool ControllerModel::OffBusForGood() const {
  std::lock_guard lock(mutex_);
  if (onBus_ || mode_ != Mode::CodeOnCore) return false;
  return cpuHeld_ || (chip_->Quiet() && chipThread_->Sleeping());
}

void ControllerModel::ReportEnumeration(const std::string& text) {
  if (enumerationReport_) enumerationReport_(text);
  else std::fprintf(stderr, "qm520-emu: %s\n", text.c_str());
}

// After every slice: a connection change the code made.
void ControllerModel::WatchConnection() {
  auto& ep0 = chip_->Endpoint0();
  if (!ep0.TakeConnectionChange() || mode_ != Mode::CodeOnCore) return;
  if (ep0.Disconnected()) {
    if (enumeration_ && enumeration_->reset) EndReset(ENODEV);
    enumeration_.reset();
    LeaveBus();
  } else if (!onBus_ && !enumeration_) {
    StartEnumeration(false);
  }
}

void ControllerModel::LeaveBus() {
  if (!onBus_) return;
  onBus_ = false;
  ++powerOns_;  // connections to the device that left are dead
  claims_.clear();
  FailPending(-ENODEV);
  if (presenceSink_ && plugged_) presenceSink_(false);
}

void ControllerModel::StartEnumeration(bool reset) {
  enumeration_ = Enumeration{};
  enumeration_->reset = reset;
  chipThread_->CatchUp();
  chip_->Endpoint0().BusReset(true);
  NextEnumerationRequest();
}

// USBDEVFS_RESET: a bus reset and the enumeration after it, as the kernel's usb_reset_device.
// The device stays on the bus when it comes back with what it served before; otherwise it
// leaves, and comes back as a new device if it served something else.
int ControllerModel::ResetDevice() {
  if (!onBus_) return ENODEV;
  chipThread_->CatchUp();
  if (mode_ != Mode::CodeOnCore) {
    // The modelled firmware and the bare chip: the chip's registers see the reset; the rest
    // of the device is as it was.
    chip_->Endpoint0().BusReset(true);
    chipThread_->Wake();
    return 0;
  }
  FailChipControls(-ENOENT);  // the reset kills what was under way on endpoint 0 and the pipes
  resetResult_.reset();
  StartEnumeration(true);
  // The chip's thread sleeps while the code idles: the wait looks at the enumeration itself
  // now and then, so that code that stopped answering fails it in its time.
  const auto deadline = std::chrono::steady_clock::now() + kResetTimeout;
  while (!completed_.wait_for(mutex_, kResetLook, [this] { return resetResult_.has_value(); })) {
    if (std::chrono::steady_clock::now() > deadline) return ETIMEDOUT;
    CheckEnumerationProgress();
  }
  return *resetResult_;
}

void ControllerModel::EndReset(int error) {
  resetResult_ = error;
  completed_.notify_all();
}

Step ControllerModel::NextStringStep(Step after) const {
  const Enumeration& e = *enumeration_;
  for (int next = static_cast<int>(after) + 1; next <= static_cast<int>(Step::kSerial); ++next) {
    const auto step = static_cast<Step>(next);
    if (step == Step::kLanguages ? (e.device[14] || e.device[15] || e.device[16]) : e.device[IndexOffset(step)] != 0)
      return step;
  }
  return Step::kSetConfiguration;
}

void ControllerModel::NextEnumerationRequest() {
  Enumeration& e = *enumeration_;
  SetupPacket setup;
  switch (e.step) {
    case Step::kDevice64: setup = GetDescriptor(kDeviceType, 64); break;
    case Step::kSetAddress: setup = {0x00, 0x05, static_cast<std::uint16_t>(1 + powerOns_ % 126), 0, 0}; break;
    case Step::kDevice: setup = GetDescriptor(kDeviceType, 18); break;
    case Step::kConfig9: setup = GetDescriptor(kConfigType, 9); break;
    case Step::kConfig: setup = GetDescriptor(kConfigType, static_cast<std::uint16_t>(e.config[2] | e.config[3] << 8)); break;
    case Step::kLanguages: setup = GetDescriptor(kStringType, kStringLength); break;
    case Step::kProduct:
    case Step::kManufacturer:
    case Step::kSerial: setup = GetDescriptor(kStringType, kStringLength, e.device[IndexOffset(e.step)], e.language); break;
    case Step::kSetConfiguration: setup = {0x00, 0x09, e.config[5], 0, 0}; break;
    case Step::kDone: {
      FinishEnumeration();
      return;
    }
  }
  if (cpuHeld_ && chip_->Endpoint0().Renumerated()) {
    FailEnumeration("the CPU is held");
    return;
  }
  e.deadline = std::chrono::steady_clock::now() + kEnumerationTimeout;
  e.sliceSeen = false;
  LetHostTurnAround();
  // SET_ADDRESS is the chip's hardware; the rest goes to the code.
  chip_->Endpoint0().BeginControl({setup.requestType, setup.request, setup.value, setup.index, setup.length}, {},
                                  chip::Picoseconds(std::chrono::hours(1)));
  activeControl_ = ChipControl{kEnumerationToken, setup, {}};
  chipThread_->Wake();
  // The chip answers SET_ADDRESS itself, at once: the chip's thread, which may go to sleep with
  // the code idle, is not there to see it.
  if (chip_->Endpoint0().Status() != chip::ControlStatus::Pending) FinishChipControl();
}

void ControllerModel::FinishEnumeration() {
  Enumeration e = std::move(*enumeration_);
  enumeration_.reset();
  // (The default device's own descriptors when the chip answered the enumeration, RENUM 0.)
  const bool same = DeviceDescriptor() == e.device && ConfigDescriptor() == e.config && servedStrings_ == e.strings;
  if (e.reset && same) {
    EndReset(0);  // the same device: it stays on the bus, and its connections live on
    return;
  }
  if (e.reset) LeaveBus();  // something else came back: the old device is gone
  servedDevice_ = e.device;
  servedConfig_ = e.config;
  servedStrings_ = e.strings;
  vendorId_ = static_cast<std::uint16_t>(e.device[8] | e.device[9] << 8);
  productId_ = static_cast<std::uint16_t>(e.device[10] | e.device[11] << 8);
  deviceId_ = static_cast<std::uint16_t>(e.device[12] | e.device[13] << 8);
  onBus_ = true;
  ++powerOns_;
  if (presenceSink_ && plugged_) presenceSink_(true);
  if (e.reset) EndReset(ENODEV);
}

void ControllerModel::OnEnumerationAnswer(const Completion& completion) {
  if (!enumeration_) return;
  Enumeration& e = *enumeration_;
  const Bytes& data = completion.data;
  if (IsString(e.step)) {
    // A string that does not come is left out; without string 0 none is read, and string 0
    // too short to name a language means US English, as the kernel has it.
    if (e.step == Step::kLanguages) {
      if (completion.status != 0) {
        e.step = Step::kSetConfiguration;
      } else {
        if (data.size() >= 4 && data[1] == kStringType) e.language = static_cast<std::uint16_t>(data[2] | data[3] << 8);
        e.step = NextStringStep(e.step);
      }
    } else {
      const auto text = completion.status == 0 ? StringDescriptorText(data) : std::nullopt;
      (e.step == Step::kProduct ? e.strings.product : e.step == Step::kManufacturer ? e.strings.manufacturer
                                                                                      : e.strings.serial) = text;
      e.step = NextStringStep(e.step);
    }
    NextEnumerationRequest();
    return;
  }
  if (completion.status != 0) {
    FailEnumeration(completion.status == -ETIMEDOUT ? "no answer" : "a stall");
    return;
  }
  const bool fine = (e.step == Step::kDevice64 && data.size() >= 8 && data[1] == kDeviceType) ||
                    (e.step == Step::kDevice && data.size() == 18 && data[1] == kDeviceType) ||
                    (e.step == Step::kConfig9 && data.size() == 9 && data[1] == kConfigType &&
                     (data[2] | data[3] << 8) >= 9) ||
                    (e.step == Step::kConfig && data.size() == static_cast<std::size_t>(e.config[2] | e.config[3] << 8)) ||
                    e.step == Step::kSetAddress || e.step == Step::kSetConfiguration;
  if (!fine) {
    ReportEnumeration(std::string("the emulated chip's enumeration failed: ") + StepName(e.step) + " answered " +
                      std::to_string(data.size()) + " bytes");
    AbandonEnumeration();
    return;
  }
  if (e.step == Step::kDevice) e.device = data;
  if (e.step == Step::kConfig9 || e.step == Step::kConfig) e.config = data;
  e.step = e.step == Step::kConfig ? NextStringStep(Step::kConfig) : static_cast<Step>(static_cast<int>(e.step) + 1);
  NextEnumerationRequest();
}

void ControllerModel::FailEnumeration(const char* what) {
  ReportEnumeration(std::string("the emulated chip's enumeration failed: ") +
                    StepName(enumeration_ ? enumeration_->step : Step::kDevice64) + " got " + what);
  if (activeControl_ && activeControl_->token == kEnumerationToken) activeControl_.reset();
  AbandonEnumeration();
}

// A device reset that does not answer its enumeration leaves the bus, as the kernel drops it.
void ControllerModel::AbandonEnumeration() {
  const bool reset = enumeration_ && enumeration_->reset;
  enumeration_.reset();
  if (!reset) return;
  LeaveBus();
  EndReset(ENODEV);
}

// The enumeration's request waits for code that can answer: code waiting in an idle loop that
// no enabled interrupt ends never will, and code that runs gets the timeout. A string request
// that times out is one string less.
void ControllerModel::CheckEnumerationProgress() {
  if (!enumeration_ || !activeControl_ || activeControl_->token != kEnumerationToken) return;
  if (chip_->Endpoint0().Status() != chip::ControlStatus::Pending) return;
  const bool stuck = enumeration_->sliceSeen && chip_->Quiet();
  const bool late = std::chrono::steady_clock::now() > enumeration_->deadline;
  if ((stuck || late) && IsString(enumeration_->step)) {
    activeControl_.reset();
    OnEnumerationAnswer(Completion{-ETIMEDOUT, {}, 0});
  } else if (stuck) {
    FailEnumeration("no answer (the code waits for an interrupt that does not come)");
  } else if (late) {
    FailEnumeration("no answer");
  } else {
    enumeration_->sliceSeen = true;
  }
  if (!activeControl_) StartNextChipControl();
}

}  // namespace qm520emu
