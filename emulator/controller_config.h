// What an emulated controller starts from and what it records: the chip's memory sizes, the
// transfers as the chip saw them, the faults it can be made to show, its modes, the EEPROM's
// timing and traffic, and the configuration a controller is made with. The model
// (controller_model.h) and the Emulator's face (emulator.h) share them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fx2image/fx2_chip.h"

namespace qm520emu {

constexpr std::size_t kRamSize = 16 * 1024;
constexpr std::size_t kEepromSize = 64 * 1024;
using fx2::kCpucsAddress;

// One vendor or standard control transfer as the chip received it.
struct ControlRecord {
  std::uint8_t requestType = 0;
  std::uint8_t request = 0;
  std::uint16_t value = 0;
  std::uint16_t index = 0;
  std::uint16_t length = 0;
  std::vector<std::uint8_t> data;  // bytes sent (host to device) or returned (device to host)
};

// One bulk transfer as the chip saw it: OUT data received, or IN data returned.
struct BulkRecord {
  std::uint8_t endpoint = 0;
  std::vector<std::uint8_t> data;
};

enum class Fault {
  Status0D,   // the next reply's first byte is 0x0D (fault)
  Status11,   // the next reply's first byte is 0x11 (unsupported)
  Stall,      // the transfer stalls
  Timeout,    // the transfer never completes; the host's timeout ends it
  ShortRead,  // an IN transfer returns one byte less than its reply (at least 0)
  LateReply,  // a bulk IN transfer gets its reply only after the host gave up on it: the reply
              // then waits for the next IN transfer
};

enum class FaultTarget { Any, BulkOut, BulkIn, Control };

enum class Mode {
  BareChip,            // no firmware: the chip's own default device answers, with 0xA0 (and
                       // an 0xC0 image's ids, when the EEPROM holds one)
  ControllerFirmware,  // booted from an intact 0xC2 image of the stand-in controller firmware:
                       // modelled, the command set on the bulk pipes
  CodeOnCore,          // anything else the CPU was released into (code loaded through 0xA0, such
                       // as the helper firmware, or booted from an 0xC2 image that is not intact
                       // controller firmware): it runs on the chip's 8051 core, and what it
                       // answers is what that code does
};

// The EEPROM's timing on a real board, for demonstrations and projections.
struct EepromTiming {
  bool realTime = false;  // the I2C bus and the part's write cycles take as long as on a real chip
  // The I2C clock, 100 or 400 kHz, that the controller firmware leaves in I2CTL for a helper
  // loaded after it (a C2 boot into code on the core takes the image's config byte instead).
  unsigned i2cKhz = 100;
  unsigned writeCycleUs = 5000;  // one page write cycle
};

// What code on the chip moved over its I2C bus: bytes (addresses included) and the part's page
// write cycles. Counted whether or not the timing is real.
struct EepromTraffic {
  std::uint64_t i2cBytes = 0;
  std::uint64_t pageWrites = 0;
};

// How long that traffic takes a real chip, in microseconds: nine clocks a byte, and the write
// cycles.
inline std::uint64_t EepromMicros(const EepromTraffic& traffic, unsigned i2cKhz, unsigned writeCycleUs) {
  return traffic.i2cBytes * 9 * 1000 / i2cKhz + traffic.pageWrites * writeCycleUs;
}

// What a byte whose write a power cut tore holds: given its address, the byte it held and the
// byte being written.
using TornEepromByte = std::function<std::uint8_t(std::uint16_t address, std::uint8_t before, std::uint8_t written)>;
// A torn byte chosen by a seed: the same seed and address give the same byte, any of the 256,
// whatever the byte held or was being written.
TornEepromByte SeededTornEepromBytes(std::uint64_t seed);

// One page write the EEPROM started (code on the chip's core drives it through the I2C
// master): the write step of its address byte (see Controller::CutPowerInEepromWrite), its word
// address, and how many data bytes it took.
struct EepromPageWrite {
  std::uint64_t firstStep = 0;
  std::uint16_t address = 0;
  std::size_t bytes = 0;
};

struct ControllerConfig {
  // The version a controller with no saved EEPROM reports (its default boot image's device id).
  std::uint8_t firmwareMajor = 1;
  std::uint8_t firmwareMinor = 1;
  // The EEPROM at power-on; empty means a valid default image for the version above.
  std::vector<std::uint8_t> eeprom;
  // The board's EEPROM-disconnect jumper: the chip boots as a bare FX2 whatever the EEPROM
  // holds (the helper firmware still reaches the EEPROM, as after the jumper is taken off).
  bool eepromDisconnected = false;
  EepromTiming timing;
  // Where a failed enumeration of code on the chip's core is told, one sentence each, with the
  // controller's mutex held; none: a "qm520-emu: " line on stderr.
  std::function<void(const std::string&)> enumerationReport;
};

}  // namespace qm520emu
