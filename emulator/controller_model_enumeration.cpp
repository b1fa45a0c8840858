// Enumeration as the kernel does it, for code on the chip's core: when the chip connects (a C2
// boot without DISCON, or the code clearing DISCON), a bus reset, then GET_DESCRIPTOR(device,
// 64), SET_ADDRESS, the device descriptor, the configuration (9 bytes, then wTotalLength) and
// SET_CONFIGURATION, each through endpoint 0 with a timeout. Only once the code has answered
// them all does the device come onto the bus, with the descriptors it served; code that serves
// none stays off it. Code that sets DISCON leaves the bus: connections to it are dead.
#include <cerrno>
#include <cstdio>

#include "emulator/controller_model.h"

namespace qm520emu {
namespace {

// What the kernel gives a request of its enumeration before it gives up (it waits 5 s and tries
// again; one shorter try keeps a device that never answers from holding its bus for long).
constexpr std::chrono::seconds kEnumerationTimeout{1};
constexpr std::uint8_t kDeviceType = 1, kConfigType = 2;

SetupPacket GetDescriptor(std::uint8_t type, std::uint16_t length) {
  return {0x80, 0x06, static_cast<std::uint16_t>(type << 8), 0, length};
}

}  // namespace

bool ControllerModel::OnBus() const {
  std::lock_guard lock(mutex_);
  return onBus_;
}

// After every slice: a connection change the code made.
void ControllerModel::WatchConnection() {
  auto& ep0 = chip_->Endpoint0();
  if (!ep0.TakeConnectionChange() || mode_ != Mode::CodeOnCore) return;
  if (ep0.Disconnected()) {
    enumeration_.reset();
    LeaveBus();
  } else if (!onBus_ && !enumeration_) {
    StartEnumeration();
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

void ControllerModel::StartEnumeration() {
  enumeration_ = Enumeration{};
  chipThread_->CatchUp();
  chip_->Endpoint0().BusReset(true);
  NextEnumerationRequest();
}

void ControllerModel::NextEnumerationRequest() {
  Enumeration& e = *enumeration_;
  SetupPacket setup;
  switch (e.step) {
    case 0: setup = GetDescriptor(kDeviceType, 64); break;
    case 1: setup = {0x00, 0x05, static_cast<std::uint16_t>(1 + powerOns_ % 126), 0, 0}; break;
    case 2: setup = GetDescriptor(kDeviceType, 18); break;
    case 3: setup = GetDescriptor(kConfigType, 9); break;
    case 4: setup = GetDescriptor(kConfigType, static_cast<std::uint16_t>(e.config[2] | e.config[3] << 8)); break;
    case 5: setup = {0x00, 0x09, e.config[5], 0, 0}; break;
    default: {
      servedDevice_ = e.device;
      servedConfig_ = e.config;
      vendorId_ = static_cast<std::uint16_t>(e.device[8] | e.device[9] << 8);
      productId_ = static_cast<std::uint16_t>(e.device[10] | e.device[11] << 8);
      deviceId_ = static_cast<std::uint16_t>(e.device[12] | e.device[13] << 8);
      enumeration_.reset();
      onBus_ = true;
      ++powerOns_;
      if (presenceSink_ && plugged_) presenceSink_(true);
      return;
    }
  }
  if (cpuHeld_) {
    FailEnumeration("the CPU is held");
    return;
  }
  e.deadline = std::chrono::steady_clock::now() + kEnumerationTimeout;
  e.sliceSeen = false;
  // SET_ADDRESS is the chip's hardware; the rest goes to the code.
  chip_->Endpoint0().BeginControl({setup.requestType, setup.request, setup.value, setup.index, setup.length}, {},
                                  chip::Picoseconds(std::chrono::hours(1)));
  activeControl_ = ChipControl{kEnumerationToken, setup, {}};
  chipThread_->Wake();
}

void ControllerModel::OnEnumerationAnswer(const Completion& completion) {
  if (!enumeration_) return;
  Enumeration& e = *enumeration_;
  const char* names[] = {"GET_DESCRIPTOR(device, 64)", "SET_ADDRESS", "GET_DESCRIPTOR(device)",
                         "GET_DESCRIPTOR(configuration, 9)", "GET_DESCRIPTOR(configuration)", "SET_CONFIGURATION"};
  if (completion.status != 0) {
    FailEnumeration(completion.status == -ETIMEDOUT ? "no answer" : "a stall");
    return;
  }
  const Bytes& data = completion.data;
  const bool fine = (e.step == 0 && data.size() >= 8 && data[1] == kDeviceType) ||
                    (e.step == 2 && data.size() == 18 && data[1] == kDeviceType) ||
                    (e.step == 3 && data.size() == 9 && data[1] == kConfigType && (data[2] | data[3] << 8) >= 9) ||
                    (e.step == 4 && data.size() == static_cast<std::size_t>(e.config[2] | e.config[3] << 8)) ||
                    e.step == 1 || e.step == 5;
  if (!fine) {
    std::fprintf(stderr, "qm520-emu: the emulated chip's enumeration failed: %s answered %zu bytes\n",
                 names[e.step], data.size());
    enumeration_.reset();
    return;
  }
  if (e.step == 2) e.device = data;
  if (e.step == 3 || e.step == 4) e.config = data;
  ++e.step;
  NextEnumerationRequest();
}

void ControllerModel::FailEnumeration(const char* what) {
  static const char* names[] = {"GET_DESCRIPTOR(device, 64)", "SET_ADDRESS", "GET_DESCRIPTOR(device)",
                                "GET_DESCRIPTOR(configuration, 9)", "GET_DESCRIPTOR(configuration)",
                                "SET_CONFIGURATION"};
  std::fprintf(stderr, "qm520-emu: the emulated chip's enumeration failed: %s got %s\n",
               names[enumeration_ ? enumeration_->step : 0], what);
  enumeration_.reset();
  if (activeControl_ && activeControl_->token == kEnumerationToken) activeControl_.reset();
}

// The enumeration's request waits for code that can answer: code waiting in an idle loop that
// no enabled interrupt ends never will, and code that runs gets the timeout.
void ControllerModel::CheckEnumerationProgress() {
  if (!enumeration_ || !activeControl_ || activeControl_->token != kEnumerationToken) return;
  if (chip_->Endpoint0().Status() != chip::ControlStatus::Pending) return;
  if (enumeration_->sliceSeen && chip_->Quiet()) {
    FailEnumeration("no answer (the code waits for an interrupt that does not come)");
  } else if (std::chrono::steady_clock::now() > enumeration_->deadline) {
    FailEnumeration("no answer");
  } else {
    enumeration_->sliceSeen = true;
  }
  if (!activeControl_) StartNextChipControl();
}

}  // namespace qm520emu
