// qm520 update with the power cut inside its last EEPROM write, at each of its write steps: the
// address bytes, the data, the write cycle (which tears what it writes) and the poll after it.
// In the default order that write is the boot marker alone, after the whole body was written and
// read back, so a cut there leaves byte 0 blank, torn or written and everything else the new
// image: the chip boots as a bare FX2, as a default device with the new header's ids (0xC0), or
// the new firmware (0xC2). No cut ever ends verified, and one more qm520 update recovers every
// outcome the id table reaches. Our own helper firmware on the chip's core drives the part.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "emulator/stand_in_firmware.h"
#include "tests/cli/cli_test_env.h"
#include "tests/transfer/temp_folder.h"

namespace {

using qm520emu::Mode;

// Seeds whose torn byte at address 0 is 0xC2, 0xC0 and neither (SeededTornEepromBytes).
constexpr std::uint64_t kTornToC2 = 35, kTornToC0 = 202, kTornToOther = 0;

std::uint16_t Word(const std::vector<unsigned char>& image, std::size_t at) {
  return static_cast<std::uint16_t>(image[at] | image[at + 1] << 8);
}

class TornWriteSweepTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    if (std::string(QM520_OWN_HELPER).empty()) GTEST_SKIP() << "no helper firmware built";
    TestController(1).Unplug();  // instance 0 is the controller under test, or none
    oldEeprom_ = TestController().Eeprom();
    image_ = qm520emu::MakeControllerImage({0x04B4, 0x8613, 1, 2, 2000});
    folder_.Write("image.iic", image_);
  }
  void TearDown() override {
    TestController().SetEepromDisconnected(false);
    TestController().PowerCycle();
  }

  CliRun Update() const {
    return RunCli({"update", "--helper", QM520_OWN_HELPER, "--image", folder_.File("image.iic")});
  }
  bool EepromHoldsImage() const {
    const auto eeprom = TestController().Eeprom();
    return std::equal(image_.begin(), image_.end(), eeprom.begin());
  }
  void StartFromTheOldFirmware() {
    TestController().SetEeprom(oldEeprom_);
    TestController().PowerCycle();
    ASSERT_EQ(TestController().GetMode(), Mode::ControllerFirmware);
  }
  // The write steps from the start of an update to the address byte of its last page write,
  // and that write, from an update that ran to its end.
  std::pair<std::uint64_t, qm520emu::EepromPageWrite> LastWrite() {
    StartFromTheOldFirmware();
    const std::uint64_t before = TestController().EepromWriteSteps();
    const CliRun run = Update();
    EXPECT_EQ(run.exit, 0) << run.err;
    const auto pages = TestController().EepromPageWrites();
    EXPECT_FALSE(pages.empty());
    return {pages.back().firstStep - before, pages.back()};
  }
  // The page writes of an update that ran to its end, their steps counted as LastWrite counts.
  std::vector<qm520emu::EepromPageWrite> PageWrites() {
    StartFromTheOldFirmware();
    const std::uint64_t before = TestController().EepromWriteSteps();
    const CliRun run = Update();
    EXPECT_EQ(run.exit, 0) << run.err;
    std::vector<qm520emu::EepromPageWrite> writes;
    for (auto page : TestController().EepromPageWrites()) {
      if (page.firstStep <= before) continue;
      page.firstStep -= before;
      writes.push_back(page);
    }
    return writes;
  }
  // An update cut at `step` (counted as LastWrite counts): it must not end verified.
  void CutUpdate(std::uint64_t step, std::uint64_t seed, bool glitchedStop) {
    StartFromTheOldFirmware();
    TestController().CutPowerInEepromWrite(step, qm520emu::SeededTornEepromBytes(seed), glitchedStop);
    const CliRun cut = Update();
    EXPECT_EQ(cut.exit, 1) << cut.err;
    EXPECT_NE(cut.err.find("was not verified"), std::string::npos) << cut.err;
    EXPECT_FALSE(TestController().Plugged());
    TestController().Replug();  // powered on again
  }

  TempFolder folder_;
  std::vector<std::uint8_t> oldEeprom_;
  std::vector<unsigned char> image_;
};

TEST_F(TornWriteSweepTest, EveryCutInsideTheLastWriteLeavesAChipThatOneMoreUpdateRecovers) {
  const auto [offset, last] = LastWrite();
  EXPECT_EQ(last.address, 0);
  EXPECT_EQ(last.bytes, 1u) << "the boot marker, alone";
  // Its address byte, two word-address bytes, the data (the marker), the write cycle and the
  // poll after it.
  const std::uint64_t steps = 3 + last.bytes + 2;
  struct Cut {
    std::uint64_t step;
    std::uint64_t seed;
    bool glitchedStop;
  };
  std::vector<Cut> cuts;
  for (std::uint64_t j = 0; j < steps; ++j) cuts.push_back({offset + j, kTornToOther, false});
  const std::uint64_t cycleStep = offset + 3 + last.bytes, dataStep = cycleStep - 1;
  for (const std::uint64_t seed : {kTornToC2, kTornToC0}) cuts.push_back({cycleStep, seed, false});
  for (const std::uint64_t seed : {kTornToC2, kTornToC0, kTornToOther}) cuts.push_back({dataStep, seed, true});

  std::map<std::string, int> seen;
  for (const Cut& c : cuts) {
    SCOPED_TRACE("cut at step " + std::to_string(c.step - offset) + " of the last write, seed " +
                 std::to_string(c.seed) + (c.glitchedStop ? ", glitched stop" : ""));
    CutUpdate(c.step, c.seed, c.glitchedStop);
    const auto eeprom = TestController().Eeprom();
    EXPECT_TRUE(std::equal(image_.begin() + 1, image_.end(), eeprom.begin() + 1)) << "only byte 0 is left to write";
    const bool torn = c.step == cycleStep || (c.glitchedStop && c.step == dataStep);
    const std::uint8_t marker = eeprom[0];
    if (torn) EXPECT_EQ(marker, qm520emu::SeededTornEepromBytes(c.seed)(0, 0xFF, image_[0]));
    else EXPECT_EQ(marker, c.step > cycleStep ? image_[0] : 0xFF);

    const Mode mode = TestController().GetMode();
    EXPECT_TRUE(TestController().OnBus());
    if (marker == 0xC2) {
      ++seen["new firmware"];
      EXPECT_EQ(mode, Mode::ControllerFirmware);
      const CliRun query = RunCli({"query"});
      ASSERT_FALSE(Lines(query.out).empty()) << query.err;
      EXPECT_EQ(Lines(query.out).front(), "Firmware Version: 1.2") << query.err;
    } else {
      // A bare FX2, or for 0xC0 a default device with the new header's ids: no code, 0xA0 works.
      ++seen[marker == 0xC0 ? "default device with the header's ids" : "bare chip"];
      EXPECT_EQ(mode, Mode::BareChip);
      EXPECT_EQ(TestController().DeviceId(), marker == 0xC0 ? Word(image_, 5) : 0xA001);
    }
    const CliRun again = Update();
    EXPECT_EQ(again.exit, 0) << again.err;
    EXPECT_TRUE(EepromHoldsImage());
    TestController().PowerCycle();
    EXPECT_EQ(TestController().GetMode(), Mode::ControllerFirmware);
  }
  // The bytes before the write cycle and an unglitched cut leave byte 0 blank; the cycle and the
  // glitched stop tear it to each kind; the poll comes after the marker is in.
  EXPECT_EQ(seen["bare chip"], 6);
  EXPECT_EQ(seen["default device with the header's ids"], 2);
  EXPECT_EQ(seen["new firmware"], 3);
}

// The first writes of the default order make byte 0 no boot marker and then put the first block's
// other bytes in place, over the old image. A cut that tears them must not leave a boot marker
// over torn bytes: byte 0 goes alone first, so a tear of it leaves the old image whole under it
// (0xC2: the old firmware; 0xC0: a default device with the old header's ids; else a bare FX2),
// and a tear of the bytes after it leaves byte 0 0xFF (a bare FX2). The cuts: each write's
// address byte, its first and last data byte with a glitched stop, its write cycle, the poll
// after it; the seeds tear address 0 to 0xC2, 0xC0 and another value.
TEST_F(TornWriteSweepTest, EveryCutInsideTheFirstWritesLeavesAChipThatOneMoreUpdateRecovers) {
  const auto writes = PageWrites();
  ASSERT_GE(writes.size(), 3u);
  EXPECT_EQ(writes[0].address, 0);
  struct Cut {
    std::uint64_t step;
    std::uint64_t seed;
    bool glitchedStop;
  };
  std::vector<Cut> cuts;
  for (std::size_t w = 0; w < 2; ++w) {
    const std::uint64_t start = writes[w].firstStep, cycle = start + 3 + writes[w].bytes;
    for (const std::uint64_t seed : {kTornToC2, kTornToC0, kTornToOther}) {
      cuts.push_back({cycle, seed, false});
      cuts.push_back({start + 3, seed, true});
      cuts.push_back({cycle - 1, seed, true});
    }
    cuts.push_back({start, kTornToOther, false});
    cuts.push_back({cycle + 1, kTornToOther, false});
  }
  std::map<std::string, int> seen;
  for (const Cut& c : cuts) {
    SCOPED_TRACE("cut at step " + std::to_string(c.step) + " of the update, seed " + std::to_string(c.seed) +
                 (c.glitchedStop ? ", glitched stop" : ""));
    CutUpdate(c.step, c.seed, c.glitchedStop);
    const Mode mode = TestController().GetMode();
    EXPECT_NE(mode, Mode::CodeOnCore) << "a boot marker over torn bytes";
    EXPECT_TRUE(TestController().OnBus());
    const auto eeprom = TestController().Eeprom();
    ++seen[mode == Mode::ControllerFirmware ? "old firmware" : "bare chip"];
    if (mode == Mode::ControllerFirmware) {
      EXPECT_TRUE(std::equal(oldEeprom_.begin() + 1, oldEeprom_.begin() + 64, eeprom.begin() + 1))
          << "the old firmware boots only over its own first block";
    }
    const CliRun again = Update();
    EXPECT_EQ(again.exit, 0) << again.err;
    EXPECT_TRUE(EepromHoldsImage());
    TestController().PowerCycle();
    EXPECT_EQ(TestController().GetMode(), Mode::ControllerFirmware);
  }
  EXPECT_GT(seen["bare chip"], 0);
}

// Past the first writes and before the marker every cut leaves byte 0 0xFF, whatever it tears:
// a torn page in the middle of the body (its write cycle, a glitched stop inside its data), the
// body's last page, and the read-back (the random reads' address bytes are steps too). Each
// leaves a bare FX2 that one more update recovers.
TEST_F(TornWriteSweepTest, CutsInTheBodyAndItsReadBackLeaveAChipWithNoBootMarker) {
  const auto writes = PageWrites();
  ASSERT_GE(writes.size(), 4u);
  const auto& middle = writes[writes.size() / 2];
  const auto& lastBody = writes[writes.size() - 2];
  ASSERT_NE(lastBody.address, 0) << "the write before the marker is the body's";
  const std::uint64_t middleCycle = middle.firstStep + 3 + middle.bytes;
  const std::uint64_t lastCycle = lastBody.firstStep + 3 + lastBody.bytes;
  // After the last body page's cycle and its poll, the read-back's first read.
  const std::uint64_t readBack = lastCycle + 2;
  const std::uint64_t marker = writes.back().firstStep;
  ASSERT_LT(readBack + 3, marker);
  const std::vector<std::pair<std::uint64_t, bool>> cuts{
      {middleCycle, false}, {middle.firstStep + 3 + middle.bytes / 2, true}, {lastCycle, false},
      {lastCycle - 1, true}, {readBack, false},  {readBack + 3, false},      {marker - 1, false}};
  for (const auto& [step, glitchedStop] : cuts) {
    for (const std::uint64_t seed : {kTornToC2, kTornToC0}) {
      SCOPED_TRACE("cut at step " + std::to_string(step) + " of " + std::to_string(marker) +
                   " before the marker, seed " + std::to_string(seed) + (glitchedStop ? ", glitched stop" : ""));
      CutUpdate(step, seed, glitchedStop);
      EXPECT_EQ(TestController().Eeprom()[0], 0xFF);
      EXPECT_EQ(TestController().GetMode(), Mode::BareChip);
      EXPECT_TRUE(TestController().OnBus());
      const CliRun again = Update();
      EXPECT_EQ(again.exit, 0) << again.err;
      EXPECT_TRUE(EepromHoldsImage());
    }
  }
}

// Every value a torn marker can hold, over the body the update left: 0xC2 boots the new
// firmware, 0xC0 a default device with the header's ids, any other a bare FX2; each on the bus,
// each reached by the next update (whose ids the table holds here).
TEST_F(TornWriteSweepTest, EveryTornValueOfTheMarkerBootsOneOfThreeThings) {
  const auto [offset, last] = LastWrite();
  ASSERT_EQ(last.bytes, 1u);
  CutUpdate(offset, kTornToOther, false);  // at the marker's address byte: the body in, byte 0 blank
  auto left = TestController().Eeprom();
  ASSERT_EQ(left[0], 0xFF);
  std::map<Mode, int> modes;
  for (unsigned value = 0; value < 256; ++value) {
    SCOPED_TRACE("byte 0 torn to " + std::to_string(value));
    left[0] = static_cast<std::uint8_t>(value);
    TestController().SetEeprom(left);
    TestController().PowerCycle();
    const Mode mode = TestController().GetMode();
    ++modes[mode];
    EXPECT_TRUE(TestController().OnBus());
    const bool ids = value == 0xC0 || value == 0xC2;
    EXPECT_EQ(TestController().VendorId(), ids ? Word(image_, 1) : 0x04B4);
    EXPECT_EQ(TestController().ProductId(), ids ? Word(image_, 3) : 0x8613);
    EXPECT_EQ(TestController().DeviceId(), ids ? Word(image_, 5) : 0xA001);
    EXPECT_EQ(mode, value == 0xC2 ? Mode::ControllerFirmware : Mode::BareChip);
  }
  EXPECT_EQ(modes[Mode::ControllerFirmware], 1);
  EXPECT_EQ(modes[Mode::BareChip], 255);
}

}  // namespace
