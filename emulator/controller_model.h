// One emulated controller: the FX2 chip, whatever firmware runs on it, the faults armed on it and
// what it has received. Transfers come in from the usbdevfs attachment on umockdev's thread;
// tests steer and inspect it from theirs; code on the chip's core runs on the chip's own thread.
// One recursive mutex guards it all.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "emulator/chip/chip_thread.h"
#include "emulator/chip/fx2_chip.h"
#include "emulator/controller_firmware.h"
#include "emulator/controller_config.h"

namespace qm520emu {

struct SetupPacket {
  std::uint8_t requestType = 0;
  std::uint8_t request = 0;
  std::uint16_t value = 0;
  std::uint16_t index = 0;
  std::uint16_t length = 0;
};

// How a transfer ended: status 0 or a negative errno as usbfs reports it; data for IN.
struct Completion {
  int status = 0;
  std::vector<std::uint8_t> data;
  std::size_t actual = 0;
};

using UrbToken = std::uint64_t;
// The emulated kernel's own requests: a token no host transfer has (the node counts from 1 up).
constexpr UrbToken kEnumerationToken = ~UrbToken{0};

// How many transfers of each kind the chip's logs keep: a whole update of the largest image.
constexpr std::size_t kLogLimit = 1 << 16;

// The chip's endpoints: pipes 0 to 3 of interface 0 in this order.
constexpr std::array<std::uint8_t, 4> kEndpoints{0x02, 0x04, 0x86, 0x88};
constexpr std::uint8_t kCommandOutEndpoint = 0x02;
constexpr std::uint8_t kReplyInEndpoint = 0x86;
// The chip's scratch RAM, which the firmware load request reaches too.
constexpr std::uint16_t kScratchStart = 0xE000;
constexpr std::size_t kScratchSize = 0x200;

class ControllerModel {
  using Bytes = std::vector<std::uint8_t>;

 public:
  explicit ControllerModel(const ControllerConfig& config);
  ~ControllerModel();

  std::recursive_mutex& Mutex() const { return mutex_; }

  // A transfer arrives. Returns its completion, or nothing while it stays pending (an IN with
  // no data yet, a NAKed OUT, a timed-out transfer); pending ones end through the sink.
  std::optional<Completion> SubmitControl(UrbToken token, const SetupPacket& setup,
                                          const std::vector<std::uint8_t>& outData);
  std::optional<Completion> SubmitBulk(UrbToken token, std::uint8_t endpoint,
                                       const std::vector<std::uint8_t>& outData,
                                       std::size_t inLength);
  // Waits until a transfer that Submit* left pending ends, for at most `timeout` (zero: no
  // limit), as a synchronous request does; nothing: it did not end, and is dropped. Called with
  // the model's mutex held exactly once by the caller, which the wait lets go meanwhile.
  std::optional<Completion> AwaitCompletion(UrbToken token, std::chrono::milliseconds timeout);
  // Drops a pending transfer (the host gave up on it). Returns whether it was pending.
  bool Cancel(UrbToken token);
  // Whether a pending transfer waits for code on the chip's core to answer it (rather than
  // hanging until the host gives up, as a NAKed or faulted one does).
  bool WaitsForCode(UrbToken token) const;
  // The host cleared a halted endpoint: the firmware resets its buffers, so no reply from
  // before the stall is read after it.
  void ClearHalt(std::uint8_t endpoint);
  void SetCompletionSink(std::function<void(UrbToken, Completion)> sink);
  // Called whenever the chip's identity may have changed (power cycle).
  void SetIdentitySink(std::function<void()> sink);
  // Called as the controller leaves the bus (false: unplugged) and comes back (true: plugged
  // in again, after its power-on), with the model's mutex held.
  void SetPresenceSink(std::function<void(bool)> sink);

  std::vector<std::uint8_t> DeviceDescriptor() const;
  std::vector<std::uint8_t> ConfigDescriptor() const;
  // The texts of the strings the device descriptor names, as its enumeration read them (the
  // sysfs attributes manufacturer, product and serial); none where there is none.
  struct DeviceStrings {
    std::optional<std::string> manufacturer, product, serial;
    bool operator==(const DeviceStrings&) const = default;
  };
  DeviceStrings Strings() const;

  // USBDEVFS_RESET, with the model's mutex held exactly once by the caller (the wait lets go
  // of it): a bus reset and, for code on the core, its enumeration again. 0 when the device is
  // still the one it was; else the errno the ioctl fails with (ENODEV: it left the bus).
  int ResetDevice();

  // The steps of an enumeration, in the kernel's order.
  enum class EnumerationStep {
    kDevice64, kSetAddress, kDevice, kConfig9, kConfig, kLanguages, kProduct, kManufacturer, kSerial,
    kSetConfiguration, kDone,
  };

  // State, for the Controller facade.
  Mode GetMode() const;
  bool CpuHeld() const;
  std::vector<std::uint8_t> Ram() const;
  std::vector<std::uint8_t> Eeprom() const;
  // The EEPROM's bytes read without the lock, for a process's very end alone (a DLL's
  // DLL_PROCESS_DETACH), when the system has ended every other thread, the chip's among them,
  // which may have held the lock as it ended.
  std::vector<std::uint8_t> EepromAtProcessEnd() const { return eeprom_; }
  void SetEeprom(const std::vector<std::uint8_t>& content);
  std::uint16_t VendorId() const;
  std::uint16_t ProductId() const;
  std::uint16_t DeviceId() const;
  std::array<std::uint8_t, 8> InfoBlock() const;
  void SetInfoBlock(const std::array<std::uint8_t, 8>& block);
  std::array<std::uint8_t, 8> UserEeprom() const;
  void SetUserEeprom(const std::array<std::uint8_t, 8>& bytes);
  int Position() const;
  std::vector<BulkRecord> BulkOut() const;
  std::vector<BulkRecord> BulkIn() const;
  std::vector<ControlRecord> Controls() const;
  std::size_t TransferCount() const;
  void ClearLog();
  void ArmFault(Fault fault, FaultTarget target, int count, int after = 0);
  void ScriptReply(const std::vector<std::uint8_t>& reply);
  void ClearFaults();
  void CorruptEepromReadAt(std::optional<std::uint16_t> address);
  void SetHelperReply(std::uint8_t request, std::optional<std::vector<std::uint8_t>> reply);
  void UnplugAfter(std::size_t transfers);
  void CutPowerInEepromWrite(std::uint64_t steps, TornEepromByte torn, bool glitchedStop);
  std::uint64_t EepromWriteSteps() const;
  std::vector<EepromPageWrite> EepromPageWrites() const;
  void Unplug();
  void Replug();
  bool Plugged() const;
  void PowerCycle();
  void SetEepromDisconnected(bool disconnected);
  EepromTraffic Traffic() const;
  void SetEepromTiming(const EepromTiming& timing);

  // How often the chip was powered on or came back on the bus: a connection made before the
  // last one is dead.
  std::uint64_t PowerOns() const;
  // Whether the chip is on the bus: false while code on its core has not finished its
  // enumeration, or keeps USBCS.DISCON set.
  bool OnBus() const;
  // Code on the core that is off the bus and can do nothing more until the host sends it
  // something: the CPU held, or the code waiting for an interrupt that no host event is
  // bringing, its thread asleep. It never comes onto the bus by itself.
  bool OffBusForGood() const;
  // Interface claims of the node's connections (opaque owners): one owner per interface.
  bool Claim(const void* owner, unsigned number);
  void ReleaseClaim(const void* owner, unsigned number);
  void ReleaseClaims(const void* owner);
  bool InterfaceClaimed(unsigned number) const;

 private:
  struct ArmedFault {
    Fault fault;
    FaultTarget target;
    int remaining;  // -1: until cleared
    int skip;       // matching transfers still to let pass before the first hit
  };
  enum class Kind { Control, BulkOut, BulkIn };

  std::optional<Fault> TakeFault(Kind kind, bool delivery);
  bool CountTransfer();  // false when the controller goes away before this transfer
  void AfterTransfer();
  void FailPending(int status);
  void QueueReply(std::vector<std::uint8_t> reply, bool first);
  void ServeWaitingIn();
  std::optional<Completion> VendorControl(const SetupPacket& setup,
                                          const std::vector<std::uint8_t>& outData);
  std::optional<Completion> StandardControl(const SetupPacket& setup);
  void WriteChipMemory(std::uint16_t address, const std::vector<std::uint8_t>& data);
  std::vector<std::uint8_t> ReadChipMemory(std::uint16_t address, std::size_t length) const;
  Completion DeliverReply(std::vector<std::uint8_t> reply, std::size_t inLength);
  void Boot();
  void SetFirmwareI2cClock();
  void ReleaseCpu();
  void HoldCpu();

  // Code on the core (controller_model_core.cpp): what reaches its endpoint 0, and what it answered.
  struct ChipControl {
    UrbToken token;
    SetupPacket setup;
    Bytes out;
  };
  struct CoreBulk {
    UrbToken token;
    std::uint8_t endpoint;
    Bytes out;
    std::size_t sent = 0;
    std::size_t inLength = 0;
  };
  std::optional<Completion> SubmitBulkToCore(UrbToken token, std::uint8_t endpoint, const Bytes& outData,
                                             std::size_t inLength);
  void ServeCoreBulk();
  std::optional<Completion> TakeImmediate();
  bool ChipHardwareAnswers(const SetupPacket& setup) const;
  bool FirmwareOnCoreAnswers(const SetupPacket& setup) const;
  std::optional<Completion> SubmitToCore(UrbToken token, const SetupPacket& setup, const Bytes& outData);
  bool InterceptAtEndpoint0(UrbToken token, const SetupPacket& setup, std::optional<Completion>& result);
  void FaultAnswerFromCore(const SetupPacket& setup, Completion& completion);
  void StartNextChipControl();
  void LetHostTurnAround();
  void AfterChipSlice();
  void FinishChipControl();
  void Deliver(UrbToken token, Completion completion);
  void FailChipControls(int status);
  void UpdateCoreRunning();
  void BootCode(std::uint8_t configByte);
  chip::Ep0Hardware ChipHardware();

  // Enumeration as the kernel does it (controller_model_enumeration.cpp), for code on the core.
  struct Enumeration {
    EnumerationStep step = EnumerationStep::kDevice64;
    Bytes device, config;
    std::uint16_t language = 0x0409;  // US English, unless string 0 names another
    DeviceStrings strings;
    bool reset = false;  // after USBDEVFS_RESET: the device stays on the bus meanwhile
    std::chrono::steady_clock::time_point deadline;
    bool sliceSeen = false;
  };
  void WatchConnection();
  void LeaveBus();
  void StartEnumeration(bool reset);
  EnumerationStep NextStringStep(EnumerationStep after) const;
  void NextEnumerationRequest();
  void OnEnumerationAnswer(const Completion& completion);
  void FinishEnumeration();
  void FailEnumeration(const char* what);
  void AbandonEnumeration();
  void EndReset(int error);
  void ReportEnumeration(const std::string& text);
  void CheckEnumerationProgress();

  mutable std::recursive_mutex mutex_;
  std::function<void(UrbToken, Completion)> completionSink_;
  std::function<void()> identitySink_;
  std::function<void(bool)> presenceSink_;

  // Chip.
  std::vector<std::uint8_t> ram_;
  std::vector<std::uint8_t> scratchRam_;
  std::vector<std::uint8_t> eeprom_;
  bool cpuHeld_ = false;
  bool ramLoadedWhileHeld_ = false;
  bool eepromDisconnected_ = false;
  EepromTiming timing_;
  std::uint64_t i2cBytesBefore_ = 0;  // bytes on the I2C bus before the last power-on
  std::function<void(const std::string&)> enumerationReport_;
  Mode mode_ = Mode::BareChip;
  std::uint16_t vendorId_ = 0x04B4, productId_ = 0x8613, deviceId_ = 0xA001;

  // Controller firmware.
  ControllerFirmwareState firmware_;
  std::optional<std::array<std::uint8_t, 8>> infoOverride_;
  // Replies waiting in the IN endpoint's buffers, oldest first (the FX2 has four).
  std::deque<std::vector<std::uint8_t>> replies_;
  // Replies held back by a LateReply fault, by the IN transfer they are late for.
  std::map<UrbToken, std::vector<std::uint8_t>> lateReplies_;

  // Host side.
  std::deque<std::pair<UrbToken, std::size_t>> waitingIn_;  // IN transfers waiting for a reply
  std::set<UrbToken> stuck_;                                 // never completing on their own
  bool plugged_ = true;
  std::uint64_t powerOns_ = 1;
  std::map<unsigned, const void*> claims_;
  std::optional<std::size_t> unplugCountdown_;

  // Faults and logs.
  std::vector<ArmedFault> faults_;
  std::optional<std::vector<std::uint8_t>> scriptedReply_;
  std::optional<std::uint16_t> corruptReadAt_;
  std::uint8_t helperRequest_ = 0;
  std::optional<std::vector<std::uint8_t>> helperReply_;
  // The latest kLogLimit of each, so that an emulator that runs for days stays its size.
  std::deque<BulkRecord> bulkOut_, bulkIn_;
  std::deque<ControlRecord> controls_;
  std::size_t transfers_ = 0;

  // Synchronous requests waiting for their completion, and the completion once it came.
  std::map<UrbToken, std::optional<Completion>> awaited_;
  std::condition_variable_any completed_;

  // Code on the core: whether it is on the bus, the enumeration under way, and the
  // descriptors it served.
  bool onBus_ = true;
  std::optional<Enumeration> enumeration_;
  std::optional<Bytes> servedDevice_, servedConfig_;
  DeviceStrings servedStrings_;
  std::optional<int> resetResult_;  // how the USBDEVFS_RESET under way ended

  // The chip around the core, and the thread that runs it (last: it goes first).
  std::deque<ChipControl> chipControls_;     // waiting for endpoint 0, oldest first
  std::optional<ChipControl> activeControl_;  // the one endpoint 0 is serving
  std::optional<std::uint64_t> lastControlEnd_;  // the chip's time in picoseconds when the last one ended
  std::deque<CoreBulk> coreBulk_;             // bulk transfers the code's endpoints NAK for now
  std::optional<UrbToken> submitting_;        // the transfer being submitted, and its end if it
  std::optional<Completion> immediate_;       // ended at once
  std::unique_ptr<chip::Fx2Chip> chip_;
  std::unique_ptr<chip::ChipThread> chipThread_;
};

}  // namespace qm520emu
