// What qm520-emu makes of its --eeprom FILE and FILE.user.
#include <gtest/gtest.h>

#include "emulator/emulator.h"
#include "emulator/runner/saved_eeprom.h"

namespace qm520emu {
namespace {

using Bytes = std::vector<std::uint8_t>;

// An absent value and an empty vector mean different things in both fields, which is why they are
// optional.
struct EepromCase {
  const char* name;
  std::optional<Bytes> content;  // nothing: no file
  std::optional<Bytes> eeprom;   // nothing: refused
};

TEST(SavedEeprom, TheFileIsTheEepromUpToItsSize) {
  const Bytes image = MakeBootImage(0x04B4, 0x1004, 0x0102, {0x80, 0xFE});
  const std::vector<EepromCase> cases{
      {"no file: the default image", std::nullopt, Bytes{}},
      {"empty: blank", Bytes{}, Bytes(kEepromSize, 0xFF)},
      {"an image", image, image},
      {"64 KiB", Bytes(kEepromSize, 0x5A), Bytes(kEepromSize, 0x5A)},
      {"one byte more", Bytes(kEepromSize + 1, 0x5A), std::nullopt}};
  for (const auto& c : cases) {
    // The output starts with other bytes, so a call that left it untouched would fail the
    // comparison.
    Bytes eeprom{1, 2, 3};
    const auto error = EepromFromFile("/lab/chip.bin", c.content, eeprom);
    if (c.eeprom) {
      // The message is built only when the check fails, and then error holds a value to
      // dereference.
      EXPECT_FALSE(error) << c.name << ": " << *error;
      EXPECT_EQ(eeprom, *c.eeprom) << c.name;
    } else {
      EXPECT_EQ(error, "/lab/chip.bin is larger than the 64 KiB EEPROM") << c.name;
    }
  }
}

TEST(SavedEeprom, TheSidecarHoldsExactlyTheEightByteUserArea) {
  EXPECT_EQ(UserAreaFile("/lab/chip.bin"), "/lab/chip.bin.user");
  std::optional<std::array<std::uint8_t, 8>> area;
  EXPECT_FALSE(UserAreaFromFile("u", Bytes{1, 2, 3, 4, 5, 6, 7, 8}, area));
  EXPECT_EQ(area, (std::array<std::uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 8}));
  // A missing file is no error, but it must clear the area read just before.
  EXPECT_FALSE(UserAreaFromFile("u", std::nullopt, area));
  EXPECT_FALSE(area);
  for (const std::size_t size : {0u, 7u, 9u}) {
    // The area is filled first so that the check below shows a wrong size clearing it; 7 and 9 are
    // the nearest sizes to the valid 8.
    area.emplace();
    EXPECT_EQ(UserAreaFromFile("/lab/chip.bin.user", Bytes(size, 1), area),
              "/lab/chip.bin.user holds " + std::to_string(size) + " bytes; the user EEPROM area has 8");
    EXPECT_FALSE(area) << size;
  }
}

}  // namespace
}  // namespace qm520emu
