#include <gtest/gtest.h>

#include "emulator/boot_image.h"
#include "emulator/controller_model.h"
#include "emulator/emulator.h"

namespace qm520emu {
namespace {

TEST(BootImage, RoundTripsIdsAndRecords) {
  std::vector<std::uint8_t> firmware(2500);
  for (std::size_t i = 0; i < firmware.size(); ++i) firmware[i] = static_cast<std::uint8_t>(i * 7);
  const auto image = MakeBootImage(0x04B4, 0x8613, 0x0102, firmware);
  const auto parsed = ParseBootImage(image);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->vendorId, 0x04B4);
  EXPECT_EQ(parsed->productId, 0x8613);
  EXPECT_EQ(parsed->deviceId, 0x0102);
  ASSERT_EQ(parsed->records.size(), 3u);  // records of at most 1023 bytes
  std::vector<std::uint8_t> joined;
  for (const auto& record : parsed->records) {
    EXPECT_EQ(record.address, joined.size());
    joined.insert(joined.end(), record.data.begin(), record.data.end());
  }
  EXPECT_EQ(joined, firmware);
}

TEST(BootImage, RefusesWhatDoesNotBoot) {
  const auto good = MakeBootImage(0x04B4, 0x8613, 0x0102, {0x80, 0xFE});
  struct Case {
    const char* name;
    std::vector<std::uint8_t> eeprom;
  };
  auto cut = good;
  cut.resize(good.size() - 3);
  auto blankTail = cut;
  blankTail.resize(kEepromSize, 0xFF);
  auto c0 = good;
  c0[0] = 0xC0;
  auto heldAtEnd = good;
  heldAtEnd.back() = 0x01;
  const std::vector<Case> cases{{"blank", std::vector<std::uint8_t>(kEepromSize, 0xFF)},
                                {"cut short", cut},
                                {"half written, blank after", blankTail},
                                {"0xC0 image", c0},
                                {"closing record holds the CPU", heldAtEnd},
                                {"empty", {}}};
  for (const auto& c : cases) EXPECT_FALSE(ParseBootImage(c.eeprom)) << c.name;
}

// A load into memory the chip does not have is a fault for qm520's image check, but the boot
// loader goes on past it, as the chip's does: the rest is loaded and runs.
TEST(BootImage, BootsPastALoadOutsideTheChipsMemory) {
  std::vector<std::uint8_t> image = MakeBootImage(0x04B4, 0x8613, 0x0102, {0x80, 0xFE});
  const std::vector<std::uint8_t> outside{0x00, 0x02, 0x80, 0x00, 0x11, 0x22};  // 2 bytes at 0x8000
  image.insert(image.begin() + 8, outside.begin(), outside.end());
  const auto parsed = ParseBootImage(image);
  ASSERT_TRUE(parsed);
  ASSERT_EQ(parsed->records.size(), 2u);
  EXPECT_EQ(parsed->records[0].address, 0x8000);
  EXPECT_EQ(parsed->records[0].data, (std::vector<std::uint8_t>{0x11, 0x22}));
  EXPECT_EQ(parsed->records[1].data, (std::vector<std::uint8_t>{0x80, 0xFE}));
}

// A record may write CPUCS like any other address (a hold, say, as a loader's own image might
// carry); the closing record still releases the CPU, so the chip runs what it booted.
TEST(BootImage, BootsRunningWhateverARecordWroteToCpucs) {
  auto image = MakeBootImage(0x04B4, 0x1004, 0x0103, {0x80, 0xFE});
  const std::vector<std::uint8_t> holdRecord{0x00, 0x01, 0xE6, 0x00, 0x01};  // 1 byte to CPUCS: hold
  const std::vector<std::uint8_t> ramRecord{0x00, 0x02, 0x01, 0x00, 0x12, 0x34};  // 2 bytes to 0x0100
  const auto firstRecord = image.begin() + 8;
  image.insert(firstRecord, holdRecord.begin(), holdRecord.end());
  image.insert(image.begin() + 8 + static_cast<std::ptrdiff_t>(holdRecord.size()), ramRecord.begin(), ramRecord.end());
  ASSERT_TRUE(ParseBootImage(image));

  ControllerConfig config;
  config.eeprom = image;
  ControllerModel chip(config);
  // Not our stand-in firmware, so it runs on the core; but it runs.
  EXPECT_EQ(chip.GetMode(), Mode::CodeOnCore);
  EXPECT_FALSE(chip.CpuHeld());
  EXPECT_EQ(chip.ProductId(), 0x1004);
  EXPECT_EQ(chip.Ram()[0x100], 0x12);
  EXPECT_EQ(chip.Ram()[0x101], 0x34);
  chip.PowerCycle();
  EXPECT_FALSE(chip.CpuHeld());
}

}  // namespace
}  // namespace qm520emu
