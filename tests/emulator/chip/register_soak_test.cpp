// Firmware that goes wrong: random register accesses in any order, with the host and time going
// on. The units must keep their own rules whatever firmware writes (checked here, and for memory
// errors under the sanitizers).
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "emulator/chip/eeprom_part.h"
#include "emulator/chip/ep0.h"
#include "emulator/chip/i2c_master.h"

namespace qm520emu::chip {
namespace {

using namespace std::chrono_literals;

// Mixes register writes, reads, short steps of time, power cuts and resets at random, then checks
// the rules after every step. The fixed seed makes a failing step come back on the next run.
TEST(RegisterSoak, TheI2cMasterAndThePartUnderRandomAccess) {
  std::vector<std::uint8_t> storage;
  EepromPart eeprom(storage, {.writeCycle = 200us});
  I2cBus bus;
  bus.Attach(0x51, &eeprom);
  I2cMaster master(bus);
  std::mt19937 random(20270102);
  // 0xA2 and 0xA3 are the part's address 0x51 shifted left, with the read bit clear and set.
  // Purely random bytes would seldom address the part, so half the writes draw from this list.
  const std::uint8_t likely[] = {0xA2, 0xA3, 0x00, 0x40, 0x80, i2cs::kStart, i2cs::kStop, i2cs::kLastRead};
  for (int i = 0; i < 200000; ++i) {
    const auto address = static_cast<std::uint16_t>(kI2cs + random() % 3);
    const std::uint8_t value = random() % 2 ? likely[random() % std::size(likely)] : static_cast<std::uint8_t>(random());
    switch (random() % 4) {
      case 0: master.Write(address, value); break;
      case 1: master.Read(address); break;
      // Less than 30 us a step, so a 200 us write cycle spans several steps and other accesses
      // fall inside it.
      case 2: master.Advance(Picoseconds(static_cast<std::int64_t>(random() % 30'000'000))); break;
      default:
        // One step in four gets here, so about 50 power cuts are expected in 200000 steps, and
        // about as many resets.
        if (random() % 1000 == 0)
          eeprom.CutPower(SeededTornBytes(i));
        else if (random() % 1000 == 0)
          master.Reset();
        break;
    }
    const std::uint8_t status = master.Read(kI2cs);
    ASSERT_EQ(status & i2cs::kIdMask, 0);
    ASSERT_TRUE(!(status & i2cs::kStop) || master.BusActive()) << "a STOP with nothing on the bus would never clear";
    // The storage was handed over empty; the part must have it at 64 KiB and no access may change
    // that.
    ASSERT_EQ(storage.size(), 0x10000u);
  }
  // Whatever happened, the part answers once its write cycle is over.
  master.Reset();
  eeprom.CutPower(SeededTornBytes(0));
  master.Write(kI2cs, i2cs::kStart);
  master.Write(kI2dat, 0xA2);
  // Long enough for a 200 us write cycle to run out as well as for the address byte to go over the
  // bus.
  master.Advance(1ms);
  EXPECT_EQ(master.Read(kI2cs) & (i2cs::kDone | i2cs::kAck), i2cs::kDone | i2cs::kAck);
}

TEST(RegisterSoak, EndpointZeroUnderRandomAccess) {
  // All 64 KiB, so any 16-bit address the unit asks for is a valid index.
  std::vector<std::uint8_t> memory(0x10000);
  std::mt19937 random(7);
  for (auto& byte : memory)
    byte = static_cast<std::uint8_t>(random());
  Ep0Hardware hardware;
  hardware.readMemory = [&](std::uint16_t address) { return memory[address]; };
  hardware.firmwareLoad = [](std::uint16_t, std::span<std::uint8_t>, bool) { return true; };
  hardware.defaultDescriptor = [](std::uint8_t, std::uint8_t, std::uint16_t) {
    // 300 bytes against requested lengths of 0 to 599: some requests get cut short, others ask for
    // more than there is.
    return std::optional(std::vector<std::uint8_t>(300, 1));
  };
  Ep0 ep0(hardware);
  ep0.Reset();
  const std::uint16_t registers[] = {kUsbIe, kUsbIrq, kUsbCs, kEp0Bch, kEp0Bcl, kEp0Cs, kSudPtrH, kSudPtrL,
                                     kSudPtrCtl, kSetupDat, kSetupDat + 7, kEp0Buf, kEp0Buf + 63};
  // Length and direction of the latest setup, kept for the bound on the result's data below.
  std::uint16_t asked = 0;
  std::map<int, int> ended;
  bool in = false;
  for (int i = 0; i < 200000; ++i) {
    switch (random() % 6) {
      case 0:
      case 1: {
        const std::uint16_t reg = registers[random() % std::size(registers)];
        auto value = static_cast<std::uint8_t>(random());
        if (reg == kUsbCs && random() % 10)
          value &= static_cast<std::uint8_t>(~usbcs::kDiscon);  // mostly on the bus, so transfers run
        ep0.Write(reg, value);
        break;
      }
      case 2:
        ep0.Read(registers[random() % std::size(registers)]);
        break;
      case 3:
        // Up to 2 ms, twice the 1 ms timeout given to a transfer, so a single step can run one
        // out.
        ep0.Advance(Picoseconds(static_cast<std::int64_t>(random() % 2'000'000'000)));
        break;
      case 4: {
        SetupPacket setup{static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                          static_cast<std::uint16_t>(random()), static_cast<std::uint16_t>(random()),
                          static_cast<std::uint16_t>(random() % 600)};
        // Request 6 is GET_DESCRIPTOR; a random request byte would hit it only once in 256.
        if (random() % 2)
          setup.request = 6;
        asked = setup.length;
        in = setup.In();
        // The data's size is drawn apart from setup.length, so the two often disagree.
        ep0.BeginControl(setup, std::vector<std::uint8_t>(random() % 700, 0x5A), 1ms);
        break;
      }
      default:
        if (random() % 50 == 0)
          ep0.BusReset(random() % 2);
        break;
    }
    const ControlStatus status = ep0.Status();
    if (status != ControlStatus::Idle && status != ControlStatus::Pending) {
      ++ended[static_cast<int>(status)];
      const ControlResult result = ep0.TakeResult();
      // An IN transfer returns at most what the setup asked for, an OUT transfer nothing.
      ASSERT_LE(result.data.size(), in ? asked : 0u);
      ASSERT_EQ(ep0.Status(), ControlStatus::Idle);
    }
    // Bits 4 to 6 must read as zero whatever was written to the register.
    ASSERT_EQ(ep0.Read(kUsbCs) & 0x70, 0);
  }
  // Every way a transfer ends came up.
  for (ControlStatus status : {ControlStatus::Done, ControlStatus::Stalled, ControlStatus::TimedOut,
                               ControlStatus::Disconnected})
    EXPECT_GT(ended[static_cast<int>(status)], 100) << static_cast<int>(status);
}

}  // namespace
}  // namespace qm520emu::chip
