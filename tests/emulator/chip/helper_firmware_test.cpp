// The EEPROM helper (firmware/helper) running on the chip's units: the 8051 core, endpoint 0,
// the I2C master and the 24LC512-like part at 0x51, driven by control transfers from the host.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>

#include "emulator/controller_model.h"
#include "emulator/emulator.h"
#include "tests/emulator/chip/differential_case.h"
#include "tests/emulator/chip/helper_chip.h"

namespace qm520emu::chip::test {
namespace {

using std::chrono::milliseconds;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kVendorOut = 0x40, kVendorIn = 0xC0;
constexpr std::uint8_t kEepromRequest = 0xA2, kIdentityRequest = 0xB0;

SetupPacket Request(std::uint8_t type, std::uint8_t request, std::uint16_t value, std::uint16_t index,
                  std::uint16_t length) {
  return SetupPacket{type, request, value, index, length};
}

Bytes HelperCode() {
  Bytes code = ReadIntelHex(QM520_HELPER_HEX);
  EXPECT_FALSE(code.empty()) << QM520_HELPER_HEX;
  return code;
}

// A board whose EEPROM holds a C0 header with ids of its own, the rest blank.
Bytes BoardEeprom() {
  Bytes eeprom(0x10000, 0xFF);
  const Bytes header{0xC0, 0x34, 0x12, 0x20, 0x05, 0x02, 0xA0, 0x00};
  std::copy(header.begin(), header.end(), eeprom.begin());
  return eeprom;
}

// The default device's descriptors the host holds for a board with this EEPROM: the chip's, with
// the ids of a C0 or C2 header when the part answers (the model serves the layout).
struct DefaultDevice {
  Bytes device, config;
};
DefaultDevice DefaultDescriptors(const Bytes& eeprom, bool disconnected = false) {
  ControllerConfig config;
  config.eeprom = eeprom;
  config.eepromDisconnected = disconnected;
  ControllerModel model(config);
  DefaultDevice defaults{model.DeviceDescriptor(), model.ConfigDescriptor()};
  const Bytes bare{0xB4, 0x04, 0x13, 0x86, 0x01, 0xA0};
  const bool header = !disconnected && (eeprom[0] == 0xC0 || eeprom[0] == 0xC2);
  std::copy_n(header ? eeprom.begin() + 1 : bare.begin(), 6, defaults.device.begin() + 8);
  return defaults;
}

class HelperFirmware : public ::testing::Test {
 protected:
  HelperFirmware()
      : eeprom_(BoardEeprom()),
        defaults_(DefaultDescriptors(eeprom_)),
        chip_(eeprom_, defaults_.device, defaults_.config) {
    chip_.Start(HelperCode());
  }

  ControlResult Write(std::uint16_t address, const Bytes& data) {
    return chip_.Control(Request(kVendorOut, kEepromRequest, address, 0, static_cast<std::uint16_t>(data.size())), data);
  }
  ControlResult Read(std::uint16_t address, std::uint16_t length) {
    return chip_.Control(Request(kVendorIn, kEepromRequest, address, 0, length));
  }

  Bytes eeprom_;
  DefaultDevice defaults_;
  HelperChip chip_;
};

Bytes Pattern(std::size_t size, std::uint8_t seed) {
  Bytes data(size);
  for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>(seed + i * 7 + (i >> 8));
  return data;
}

TEST_F(HelperFirmware, SaysWhatItIs) {
  const ControlResult full = chip_.Control(Request(kVendorIn, kIdentityRequest, 0, 0, 64));
  ASSERT_EQ(full.status, ControlStatus::Done);
  Bytes expected{'Q', 'M', '5', '2', '0', '-', 'U', 'S', 'B', ' ', 'h', 'e', 'l', 'p', 'e', 'r'};
  expected.insert(expected.end(), {1, 0, 0x00, 0x10, 128, 0, 0x51, 2});
  EXPECT_EQ(full.data, expected);
  const ControlResult shorter = chip_.Control(Request(kVendorIn, kIdentityRequest, 0, 0, 5));
  ASSERT_EQ(shorter.status, ControlStatus::Done);
  EXPECT_EQ(shorter.data, Bytes(expected.begin(), expected.begin() + 5));
}

TEST_F(HelperFirmware, TakesTheRequestsWithoutLeavingTheBus) {
  const std::uint8_t usbcs = chip_.Memory(kUsbCs);
  EXPECT_TRUE(usbcs & usbcs::kRenum);
  EXPECT_FALSE(usbcs & usbcs::kDiscon);
  EXPECT_FALSE(chip_.Endpoint0().TakeConnectionChange());
}

// Each chunk written, then read back; the part's page buffer wraps, so a write that crossed a
// page would land in the wrong bytes, and each page takes one write cycle.
struct Chunk {
  std::uint16_t address;
  std::uint16_t size;
  unsigned pages;
};

// The host sends its next request right after the one that released the CPU; at the chip's
// reset clock of 12 MHz the helper has had some 20 us (60 cycles) by then, less than the C
// start-up code takes, so RENUM must be set before it.
TEST(HelperFirmwareStart, TakesTheRequestThatFollowsTheRelease) {
  Bytes eeprom = BoardEeprom();
  const DefaultDevice defaults = DefaultDescriptors(eeprom);
  HelperChip chip(eeprom, defaults.device, defaults.config);
  chip.Start(HelperCode(), std::chrono::microseconds(20));
  const ControlResult r = chip.Control(Request(kVendorIn, kIdentityRequest, 0, 0, 16));
  ASSERT_EQ(r.status, ControlStatus::Done);
  EXPECT_EQ(std::string(r.data.begin(), r.data.end()), "QM520-USB helper");
}

TEST_F(HelperFirmware, WritesAndReadsEveryChunkSize) {
  const Chunk chunks[] = {
      {0x0100, 1, 1},    {0x0200, 16, 1},  {0x0300, 64, 1},   {0x0400, 65, 1},
      {0x0500, 128, 1},  {0x1000, 4096, 32}, {0x0670, 64, 2}, {0x07FF, 2, 2},
      {0x0840, 65, 2},   {0x097F, 130, 3}, {0xFF80, 128, 1},  {0x2030, 4096, 33},
  };
  std::uint8_t seed = 1;
  for (const Chunk& c : chunks) {
    SCOPED_TRACE(testing::Message() << "0x" << std::hex << c.address << std::dec << " size " << c.size);
    const Bytes data = Pattern(c.size, seed++);
    Bytes expected = eeprom_;
    std::copy(data.begin(), data.end(), expected.begin() + c.address);
    const std::uint64_t cycles = chip_.Eeprom().WriteCycles();
    ASSERT_EQ(Write(c.address, data).status, ControlStatus::Done);
    EXPECT_EQ(chip_.Eeprom().WriteCycles() - cycles, c.pages);
    EXPECT_TRUE(eeprom_ == expected);
    const ControlResult back = Read(c.address, c.size);
    ASSERT_EQ(back.status, ControlStatus::Done);
    EXPECT_EQ(back.data, data);
  }
}

TEST_F(HelperFirmware, ReadsEveryChunkSizeOfWhatThePartHolds) {
  std::iota(eeprom_.begin() + 0x4000, eeprom_.begin() + 0x6000, std::uint8_t{3});
  for (const std::uint16_t size : {1, 16, 63, 64, 65, 128, 129, 4096}) {
    SCOPED_TRACE(size);
    const ControlResult r = Read(0x4001, size);
    ASSERT_EQ(r.status, ControlStatus::Done);
    EXPECT_EQ(r.data, Bytes(eeprom_.begin() + 0x4001, eeprom_.begin() + 0x4001 + size));
  }
}

// The boot marker written alone, the power cut inside its write cycle, once for each of the 256
// values the torn byte can take: byte 0 holds it, nothing else changes, and the write never
// reports success (the part is gone: the helper stalls it).
TEST_F(HelperFirmware, AMarkerTornInItsWriteCycleHoldsAnyValueAndNothingElseChanges) {
  std::iota(eeprom_.begin() + 1, eeprom_.begin() + 0x0800, std::uint8_t{5});
  eeprom_[0] = 0xFF;
  const Bytes body = eeprom_;
  chip_.Eeprom().SetWriteCycle(milliseconds(5));
  std::vector<bool> seen(256, false);
  for (unsigned value = 0; value < 256; ++value) {
    SCOPED_TRACE(value);
    // Its address byte, the two word-address bytes, the marker, then the write cycle.
    chip_.Eeprom().PlanCut(5, [value](std::uint16_t, std::uint8_t, std::uint8_t) { return std::uint8_t(value); });
    EXPECT_EQ(Write(0x0000, {0xC2}).status, ControlStatus::Stalled);
    ASSERT_TRUE(chip_.Eeprom().PoweredOff());
    seen[eeprom_[0]] = true;
    EXPECT_EQ(eeprom_[0], value);
    EXPECT_TRUE(std::equal(body.begin() + 1, body.end(), eeprom_.begin() + 1));
    eeprom_[0] = 0xFF;
    chip_.Eeprom().PowerOn();
  }
  EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 256);
  EXPECT_EQ(Write(0x0000, {0xC2}).status, ControlStatus::Done);  // with the power back, it is written
  EXPECT_EQ(eeprom_[0], 0xC2);
}

// The status stage of a write waits for the part's write cycle, and a request that meets the
// part still programming polls until it answers. Past about 20 ms the part counts as gone.
TEST_F(HelperFirmware, WaitsOutTheWriteCycleByPollingAndStallsPastItsBound) {
  struct Case {
    milliseconds writeCycle;
    ControlStatus status;
  };
  for (const Case& c : {Case{milliseconds(5), ControlStatus::Done}, Case{milliseconds(15), ControlStatus::Done},
                        Case{milliseconds(40), ControlStatus::Stalled}}) {
    SCOPED_TRACE(c.writeCycle.count());
    chip_.Eeprom().SetWriteCycle(c.writeCycle);
    EXPECT_EQ(Write(0x0040, Pattern(16, 9)).status, c.status);
    if (c.status == ControlStatus::Done)
      EXPECT_GE(chip_.LastDuration(), c.writeCycle);
    else
      EXPECT_LT(chip_.LastDuration(), milliseconds(100));  // a stall, well before any host timeout
    chip_.RunFor(milliseconds(50));  // the part finishes whatever it was doing
  }
}

TEST_F(HelperFirmware, ReadsFromAPartStillProgramming) {
  chip_.Eeprom().SetWriteCycle(milliseconds(15));
  // Another write the part is still programming when the request comes.
  I2cBus& bus = chip_.Bus();
  ASSERT_TRUE(bus.StartAndAddress(0xA2));
  ASSERT_TRUE(bus.WriteByte(0x20) && bus.WriteByte(0x00) && bus.WriteByte(0x5A));
  bus.Stop();
  ASSERT_TRUE(chip_.Eeprom().InWriteCycle());
  const ControlResult r = Read(0x2000, 1);
  ASSERT_EQ(r.status, ControlStatus::Done);
  EXPECT_EQ(r.data, Bytes{0x5A});
  EXPECT_GE(chip_.LastDuration(), milliseconds(10));
}

TEST_F(HelperFirmware, StallsWhatItCannotServe) {
  struct Case {
    const char* what;
    SetupPacket setup;
    bool partConnected;
  };
  const Case cases[] = {
      {"read, no EEPROM", Request(kVendorIn, kEepromRequest, 0, 0, 16), false},
      {"write, no EEPROM", Request(kVendorOut, kEepromRequest, 0x100, 0, 16), false},
      {"read past 4 KiB", Request(kVendorIn, kEepromRequest, 0, 0, 4097), true},
      {"write past 4 KiB", Request(kVendorOut, kEepromRequest, 0, 0, 4097), true},
      {"another vendor request", Request(kVendorIn, 0xA3, 0, 0, 16), true},
      {"the identity as OUT", Request(kVendorOut, kIdentityRequest, 0, 0, 0), true},
      {"a class request", Request(0xA1, 0x01, 0, 0, 8), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes before = eeprom_;
    chip_.Eeprom().SetConnected(c.partConnected);
    const ControlResult r = chip_.Control(c.setup, Pattern(c.setup.length, 5));
    EXPECT_EQ(r.status, ControlStatus::Stalled);
    EXPECT_LT(chip_.LastDuration(), milliseconds(100));
    EXPECT_TRUE(eeprom_ == before);
    // The helper goes on serving.
    chip_.Eeprom().SetConnected(true);
    const ControlResult after = Read(0, 8);
    ASSERT_EQ(after.status, ControlStatus::Done);
    EXPECT_EQ(after.data, Bytes(eeprom_.begin(), eeprom_.begin() + 8));
  }
}

TEST_F(HelperFirmware, AnswersTheStandardRequestsAsTheDefaultDevice) {
  struct Case {
    const char* what;
    SetupPacket setup;
    ControlStatus status;
    Bytes data;
  };
  const Bytes& device = defaults_.device;
  const Bytes& config = defaults_.config;
  const Case cases[] = {
      {"device descriptor", Request(0x80, 6, 0x0100, 0, 64), ControlStatus::Done, device},
      {"device descriptor, first 8", Request(0x80, 6, 0x0100, 0, 8), ControlStatus::Done, Bytes(device.begin(), device.begin() + 8)},
      {"configuration, 9", Request(0x80, 6, 0x0200, 0, 9), ControlStatus::Done, Bytes(config.begin(), config.begin() + 9)},
      {"configuration, whole", Request(0x80, 6, 0x0200, 0, 255), ControlStatus::Done, config},
      {"string 0", Request(0x80, 6, 0x0300, 0, 255), ControlStatus::Stalled, {}},
      {"device qualifier", Request(0x80, 6, 0x0600, 0, 10), ControlStatus::Stalled, {}},
      {"second configuration", Request(0x80, 6, 0x0201, 0, 9), ControlStatus::Stalled, {}},
      {"status before configuration", Request(0x80, 0, 0, 0, 2), ControlStatus::Done, {0, 0}},
      {"set configuration 1", Request(0x00, 9, 1, 0, 0), ControlStatus::Done, {}},
      {"set configuration 2", Request(0x00, 9, 2, 0, 0), ControlStatus::Stalled, {}},
      {"get configuration", Request(0x80, 8, 0, 0, 1), ControlStatus::Done, {1}},
      {"set interface 0", Request(0x01, 11, 0, 0, 0), ControlStatus::Done, {}},
      {"set interface 0, alternate 1", Request(0x01, 11, 1, 0, 0), ControlStatus::Stalled, {}},
      {"set interface 1", Request(0x01, 11, 0, 1, 0), ControlStatus::Stalled, {}},
      {"get interface", Request(0x81, 10, 0, 0, 1), ControlStatus::Done, {0}},
      {"clear halt 0x86", Request(0x02, 1, 0, 0x86, 0), ControlStatus::Done, {}},
      {"clear halt 0x02", Request(0x02, 1, 0, 0x02, 0), ControlStatus::Done, {}},
      {"clear halt 0x83", Request(0x02, 1, 0, 0x83, 0), ControlStatus::Stalled, {}},
      {"clear remote wakeup", Request(0x00, 1, 1, 0, 0), ControlStatus::Stalled, {}},
      {"endpoint status", Request(0x82, 0, 0, 0x88, 2), ControlStatus::Done, {0, 0}},
      {"interface status", Request(0x81, 0, 0, 0, 2), ControlStatus::Done, {0, 0}},
      {"set feature", Request(0x00, 3, 1, 0, 0), ControlStatus::Stalled, {}},
      {"set descriptor", Request(0x00, 7, 0x0100, 0, 18), ControlStatus::Stalled, {}},
      {"set configuration 0", Request(0x00, 9, 0, 0, 0), ControlStatus::Done, {}},
      {"endpoint status unconfigured", Request(0x82, 0, 0, 0x88, 2), ControlStatus::Stalled, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ControlResult r = chip_.Control(c.setup, Bytes(c.setup.In() ? 0 : c.setup.length, 0));
    EXPECT_EQ(r.status, c.status);
    if (c.status == ControlStatus::Done) {
      EXPECT_EQ(r.data, c.data);
    }
  }
}

// The ids of the device the host holds: the EEPROM header's at power-on, or the chip's own.
TEST(HelperFirmwareIds, AreTheDefaultDevicesWhateverTheEepromHolds) {
  struct Case {
    const char* what;
    Bytes header;
    bool partConnected;
  };
  const Case cases[] = {
      {"C0 header", {0xC0, 0x34, 0x12, 0x20, 0x05, 0x02, 0xA0, 0x00}, true},
      {"C2 header", {0xC2, 0x47, 0x05, 0x31, 0x21, 0x07, 0x01, 0x00}, true},
      {"blank part", {0xFF}, true},
      {"no part", {0xC0, 0x34, 0x12, 0x20, 0x05, 0x02, 0xA0, 0x00}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes eeprom(0x10000, 0xFF);
    std::copy(c.header.begin(), c.header.end(), eeprom.begin());
    const DefaultDevice defaults = DefaultDescriptors(eeprom, !c.partConnected);
    HelperChip chip(eeprom, defaults.device, defaults.config);
    chip.Eeprom().SetConnected(c.partConnected);
    chip.Start(HelperCode());
    const ControlResult r = chip.Control(Request(0x80, 6, 0x0100, 0, 18));
    ASSERT_EQ(r.status, ControlStatus::Done);
    EXPECT_EQ(r.data, defaults.device);
  }
}

}  // namespace
}  // namespace qm520emu::chip::test
