// The emulated QM520-USB controller: an FX2 chip (RAM, CPUCS, EEPROM boot, an 8051 core that
// runs whatever code is loaded into it, the helper firmware included) and the modelled
// controller firmware's command set, attached to the real libusb code path through a umockdev
// testbed.
//
// In a test binary: construct one Emulator before the process first initialises libusb (for
// example at the top of main), then use the library or the updater as usual; inspect and steer
// each Controller from the test thread. All Controller methods are thread-safe.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "emulator/boot_image.h"
#include "emulator/controller_config.h"

namespace qm520emu {

class ControllerModel;
class UsbdevfsNode;

class Controller {
 public:
  Controller(std::shared_ptr<ControllerModel> model, const UsbdevfsNode& node);

  // Chip and firmware state.
  Mode GetMode() const;
  bool CpuHeld() const;
  std::vector<std::uint8_t> Ram() const;     // kRamSize bytes
  std::vector<std::uint8_t> Eeprom() const;  // kEepromSize bytes
  void SetEeprom(const std::vector<std::uint8_t>& content);  // padded with 0xFF
  std::uint16_t VendorId() const;
  std::uint16_t ProductId() const;
  std::uint16_t DeviceId() const;

  // Controller firmware state.
  std::array<std::uint8_t, 8> InfoBlock() const;  // the query reply; bytes 6 and 7: version
  void SetInfoBlock(const std::array<std::uint8_t, 8>& block);
  std::array<std::uint8_t, 8> UserEeprom() const;
  void SetUserEeprom(const std::array<std::uint8_t, 8>& bytes);
  int Position() const;

  // What the chip received, in order: the latest 65,536 of each kind. Standard requests of
  // enumeration are not logged.
  std::vector<BulkRecord> BulkOut() const;
  std::vector<BulkRecord> BulkIn() const;
  std::vector<ControlRecord> Controls() const;
  // Transfers seen since power-on or the last ClearLog (bulk and control; used by UnplugAfter).
  std::size_t TransferCount() const;
  void ClearLog();

  // Faults on demand, at the chip's USB side: they hit the modelled firmware's transfers and
  // vendor requests to code on the core alike. ArmFault applies to the next `count` matching
  // transfers (-1: until cleared) after letting the first `after` of them pass, so a fault can
  // hit the middle of a pass. ScriptReply makes the next bulk IN return exactly these bytes, whatever the
  // command (longer than the host asks for is an overflow).
  void ArmFault(Fault fault, FaultTarget target = FaultTarget::Any, int count = 1, int after = 0);
  void ScriptReply(const std::vector<std::uint8_t>& reply);
  void ClearFaults();
  // XORs one EEPROM byte with 0xFF in the data of an EEPROM read (vendor request 0xA2 IN) on
  // its way from endpoint 0 to the host, whatever code answered it.
  void CorruptEepromReadAt(std::optional<std::uint16_t> address);
  // A helper double for tests and benchmarks: while code on the core answers vendor requests,
  // the vendor IN request `request` answers these bytes (cut to the host's wLength) at endpoint
  // 0, before the code sees it, as a helper that tells what it is differently would; no bytes
  // stall it, as a helper that knows no such request does; nothing (the default) leaves the
  // request to the code. Kept across power cycles and ClearFaults.
  void SetHelperReply(std::uint8_t request, std::optional<std::vector<std::uint8_t>> reply);

  // The controller goes away after `transfers` more transfers (0: now): every request fails as
  // on a disconnected device, and opening fails. It leaves the testbed's bus: its sysfs device
  // and its device node go, so that an enumeration no longer finds it. Replug brings it back,
  // power-cycled, at the same bus and address.
  void UnplugAfter(std::size_t transfers);
  // The power goes inside the EEPROM's write traffic, `steps` write steps from now (1: at the
  // next), and the controller goes as UnplugAfter's does. The steps are the bytes the part
  // acknowledges in a write (its address with the write bit, the two word-address bytes, each
  // data byte) and each write cycle it starts: a cut at a byte leaves a page not yet sent
  // unprogrammed (unless `glitchedStop`: the falling supply makes a stop of it, and its bytes
  // are torn), a cut at a write cycle tears the bytes it was writing, each holding what `torn`
  // says. Only code on the chip's core (the helper firmware) drives the part's bus; the
  // modelled controller firmware never reaches a step.
  void CutPowerInEepromWrite(std::uint64_t steps, TornEepromByte torn, bool glitchedStop = false);
  // The write steps the EEPROM has seen since the emulator started, and its latest page writes
  // (up to 4096), oldest first.
  std::uint64_t EepromWriteSteps() const;
  std::vector<EepromPageWrite> EepromPageWrites() const;
  void Unplug();
  void Replug();
  bool Plugged() const;
  // Whether the chip is on the bus: code on its core only once it has answered its enumeration
  // (and not while it keeps USBCS.DISCON set).
  bool OnBus() const;

  // The EEPROM-disconnect jumper, for the next power-on.
  void SetEepromDisconnected(bool disconnected);
  // The EEPROM traffic since the emulator started.
  EepromTraffic Traffic() const;
  void SetEepromTiming(const EepromTiming& timing);

  // Boots from the EEPROM as at power-on: RAM and logs cleared. Device files opened before it
  // are dead from then on (every request fails as on a disconnected device), as on a real bus.
  void PowerCycle();

  // Whether a connection holds a claim on the interface (a program that opened it and has not
  // released it or closed the device file).
  bool InterfaceClaimed(unsigned number = 0) const;
  // The connections (open device files) the node keeps state for.
  std::size_t OpenConnections() const;

 private:
  std::shared_ptr<ControllerModel> model_;
  const UsbdevfsNode* node_;
};

// A umockdev testbed with emulated controllers on bus 1. umockdev names the testbed's root in
// UMOCKDEV_DIR, where the driver keeps the controllers' reply marks (another emulator's
// controller 1-1 is not this one).
class Emulator {
 public:
  explicit Emulator(int controllers = 1, const ControllerConfig& config = {});
  ~Emulator();
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  int ControllerCount() const;
  Controller& controller(int index = 0);
  // The testbed's root, to hand to a child process with the preload (the runner does).
  std::string RootDir() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qm520emu
