// The emulated chip runs what a real one would: our stand-in controller firmware only when its
// code is intact, the core otherwise (the helper firmware's EEPROM request is its code's); the
// EEPROM-disconnect jumper; the EEPROM traffic counted for the timing.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <libusb.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "emulator/boot_image.h"
#include "emulator/emulator.h"
#include "emulator/stand_in_firmware.h"
#include "tests/emulator/usb_session.h"
#include "tests/support/helper_hex.h"
#include "tests/support/emulated_test_env.h"

namespace {

using qm520emu::ControllerImageParams;
using qm520emu::MakeControllerImage;
using qm520emu::Mode;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kOut = 0x02;
constexpr std::uint8_t kIn = 0x86;

// What the chip's loader puts into RAM from an image.
Bytes LoadedRam(const Bytes& image) {
  // RAM starts as zeros, and an image that cannot be parsed leaves it so. Records are copied in
  // order, a later one overwriting an earlier one, and bytes beyond the end of RAM are dropped.
  Bytes ram(qm520emu::kRamSize, 0);
  const auto parsed = qm520emu::ParseBootImage(image);
  if (!parsed) return ram;
  for (const auto& record : parsed->records)
    for (std::size_t i = 0; i < record.data.size() && record.address + i < ram.size(); ++i)
      ram[record.address + i] = record.data[i];
  return ram;
}

Bytes Padded(Bytes eeprom) {
  // 0xFF is what an erased EEPROM reads as, so a short image looks as it would on a blank chip. A
  // longer input would be cut to the EEPROM's size.
  eeprom.resize(qm520emu::kEepromSize, 0xFF);
  return eeprom;
}

Bytes HelperCode() { return HelperCodeImage(); }

class ControllerImageSizes : public testing::TestWithParam<std::size_t> {};

TEST_P(ControllerImageSizes, AreExactWellFormedAndIntact) {
  const Bytes image = MakeControllerImage({0x04B4, 0x8613, 1, 2, GetParam()});
  ASSERT_EQ(image.size(), GetParam());
  // The image is parsed with its padding, so the parser has to find the end of the records by
  // itself.
  const auto parsed = qm520emu::ParseBootImage(Padded(image));
  ASSERT_TRUE(parsed);
  // The version forms the device id, major in the high byte: 1 and 2 give 0x0102.
  EXPECT_EQ(parsed->deviceId, 0x0102);
  // Since each record ends within RAM, LoadedRam drops nothing from these images.
  for (const auto& record : parsed->records) EXPECT_LE(record.address + record.data.size(), qm520emu::kRamSize);
  EXPECT_TRUE(qm520emu::ControllerFirmwareIntact(LoadedRam(image), Padded(image)));
}

INSTANTIATE_TEST_SUITE_P(Sizes, ControllerImageSizes,
                         testing::Values(qm520emu::kMinControllerImageSize, 42, qm520emu::kSampleImageSize, 1031, 1032,
                                         1036, 16465, 16466, 40000, qm520emu::kMaxControllerImageSize));

TEST(ControllerImage, SizesOutOfRangeAreRefused) {
  EXPECT_THROW(MakeControllerImage({0x04B4, 0x8613, 1, 2, qm520emu::kMinControllerImageSize - 1}), std::invalid_argument);
  EXPECT_THROW(MakeControllerImage({0x04B4, 0x8613, 1, 2, 65536}), std::invalid_argument);
}

TEST(ControllerImage, EveryChangedByteFailsTheCheck) {
  // Code, descriptor and the data block behind the closing record: one flipped bit anywhere is
  // no longer the firmware.
  const Bytes image = MakeControllerImage({0x04B4, 0x8613, 1, 2, 20000});
  for (const std::size_t at : {std::size_t{11}, std::size_t{20}, std::size_t{12 + 0x0D}, std::size_t{500},
                               std::size_t{16000}, std::size_t{19999}}) {
    Bytes changed = image;
    changed[at] ^= 0x01;
    // Both views come from the same changed image. The EEPROM is passed as well because the data
    // block behind the closing record is never loaded into RAM.
    EXPECT_FALSE(qm520emu::ControllerFirmwareIntact(LoadedRam(changed), Padded(changed))) << "byte " << at;
  }
  // Half of another version's body is neither firmware; another version's header chunk over an
  // image of the same size leaves that image's code whole, and it runs.
  Bytes mixed = MakeControllerImage({0x04B4, 0x8613, 1, 1, 20000});
  std::copy(image.begin(), image.begin() + 16, mixed.begin());
  EXPECT_TRUE(qm520emu::ControllerFirmwareIntact(LoadedRam(mixed), Padded(mixed)));
  // The version is read from the loaded code, so it stays 1.1 although the first 16 bytes are from
  // the 1.2 image.
  EXPECT_EQ(qm520emu::FirmwareVersion(LoadedRam(mixed)), std::make_pair(std::uint8_t{1}, std::uint8_t{1}));
  std::copy(image.begin(), image.begin() + 8000, mixed.begin());
  EXPECT_FALSE(qm520emu::ControllerFirmwareIntact(LoadedRam(mixed), Padded(mixed)));
}

TEST(HelperFirmware, TheShippedFileIsTheBuiltHelper) {
  std::ifstream file(QM520_SHIPPED_HELPER);
  ASSERT_TRUE(file) << QM520_SHIPPED_HELPER;
  const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  EXPECT_EQ(text, HelperHexText()) << "the Vend_Ax.hex beside the programs is not what firmware/helper builds";
  EXPECT_EQ(text.find("QM520 HELPER A2 EEPROM"), std::string::npos) << "no signature the emulator once looked for";
  EXPECT_GT(HelperCodeImage().size(), 1024u) << "the helper's code, not a stand-in's few bytes";
}

TEST(EepromTraffic, CountsBusBytesAndPageWrites) {
  // A byte takes nine clocks on the bus, eight bits and the acknowledge. At 100 kHz that is 90 us,
  // so 19 bytes and one page write of 5000 us take 6710 us.
  EXPECT_EQ(qm520emu::EepromMicros({19, 1}, 100, 5000), 19u * 90 + 5000);
  // At 400 kHz, 20 bytes are 180 clocks or 450 us, and without a page write nothing is added.
  EXPECT_EQ(qm520emu::EepromMicros({20, 0}, 400, 5000), 20u * 9 * 1000 / 400);
}

// Unlike a fixture with a ready session, this one leaves booting and opening to each test, because
// a power cycle ends the connections made before it.
class FirmwareIntegrity : public testing::Test {
 protected:
  void SetUp() override {
    controller().ClearFaults();
    controller().SetEepromDisconnected(false);
    controller().SetEeprom({});
  }
  void TearDown() override {
    // The jumper has to come off before the power cycle, or the chip would boot bare instead of
    // from the restored image.
    controller().SetEepromDisconnected(false);
    controller().SetEeprom(MakeControllerImage({0x04B4, 0x8613, 1, 1}));
    controller().PowerCycle();
  }
  static qm520emu::Controller& controller() { return TestEmulator().controller(); }

  void Boot(const Bytes& eeprom) {
    controller().SetEeprom(eeprom);
    controller().PowerCycle();
  }
  // The query's version bytes, or the libusb error of the exchange.
  int QueryVersion(UsbSession& usb) {
    Bytes reply;
    if (const int sent = usb.BulkOut(kOut, {0x05}, 300); sent != 0) return sent;
    if (const int read = usb.BulkIn(kIn, 8, reply, 300); read != 0) return read;
    // Version 2.7 gives 0x0207. libusb errors are negative, so they cannot be mistaken for a
    // version.
    return reply[6] << 8 | reply[7];
  }
  // The CPU is held while its RAM is written and then released to run the new code. A failed
  // ASSERT here ends only this helper, not the test that called it.
  void LoadAndRun(UsbSession& usb, std::uint16_t address, const Bytes& code) {
    ASSERT_EQ(usb.HoldCpu(true), 1);
    ASSERT_EQ(usb.VendorOut(0xA0, address, 0, code), static_cast<int>(code.size()));
    ASSERT_EQ(usb.HoldCpu(false), 1);
  }
};

TEST_F(FirmwareIntegrity, ImagesOfEverySizeBootAsControllerFirmware) {
  for (const std::size_t size : {qm520emu::kMinControllerImageSize, std::size_t{5000}, qm520emu::kMaxControllerImageSize}) {
    Boot(MakeControllerImage({0x04B4, 0x8613, 2, 7, size}));
    EXPECT_EQ(controller().GetMode(), Mode::ControllerFirmware) << size;
    UsbSession usb;
    ASSERT_TRUE(usb.Open());
    EXPECT_EQ(QueryVersion(usb), 0x0207) << size;
  }
}

// A C2 boot sets RENUM, so the enumeration's requests go to the code, which serves no
// descriptors: the chip never comes onto the bus, as a real one that never enumerates.
TEST_F(FirmwareIntegrity, BrokenCodeBehindAC2HeaderRunsOnTheCoreAndNeverComesOntoTheBus) {
  const Bytes good = MakeControllerImage({0x04B4, 0x8613, 1, 2, 1000});
  Bytes flipped = good;
  flipped[600] ^= 0x40;
  Bytes headerOverBlank(good.begin(), good.begin() + 16);
  const struct {
    const char* name;
    Bytes eeprom;
  } cases[] = {{"one flipped byte", flipped},
               {"the header chunk over a blank EEPROM", headerOverBlank},
               {"other code in a well-formed image", qm520emu::MakeBootImage(0x04B4, 0x8613, 0x0102, {0x80, 0xFE})}};
  for (const auto& c : cases) {
    Boot(Padded(c.eeprom));
    EXPECT_EQ(controller().GetMode(), Mode::CodeOnCore) << c.name;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // its enumeration under way
    EXPECT_FALSE(controller().OnBus()) << c.name;
    UsbSession usb;
    EXPECT_FALSE(usb.Open()) << c.name << ": no program finds it";
  }
}

TEST_F(FirmwareIntegrity, TheDisconnectJumperBootsABareChipThatTheHelperRecovers) {
  Bytes broken = MakeControllerImage({0x04B4, 0x8613, 1, 2, 1000});
  broken[700] ^= 0x01;
  Boot(Padded(broken));
  ASSERT_EQ(controller().GetMode(), Mode::CodeOnCore);

  controller().SetEepromDisconnected(true);
  controller().PowerCycle();
  EXPECT_EQ(controller().GetMode(), Mode::BareChip);
  EXPECT_EQ(controller().ProductId(), 0x8613);
  EXPECT_EQ(controller().Eeprom()[700], broken[700]) << "the jumper leaves the EEPROM as it was";
  {
    UsbSession usb;
    ASSERT_TRUE(usb.Open());
    LoadAndRun(usb, 0x0000, HelperCode());
    EXPECT_EQ(controller().GetMode(), Mode::CodeOnCore);
    const Bytes good = MakeControllerImage({0x04B4, 0x8613, 1, 2, 1000});
    for (std::size_t at = 0; at < good.size(); at += 16) {
      const Bytes chunk(good.begin() + static_cast<std::ptrdiff_t>(at),
                        good.begin() + static_cast<std::ptrdiff_t>(std::min(at + 16, good.size())));
      ASSERT_EQ(usb.VendorOut(0xA2, static_cast<std::uint16_t>(at), 0xBEEF, chunk), static_cast<int>(chunk.size()));
    }
  }
  controller().PowerCycle();
  EXPECT_EQ(controller().GetMode(), Mode::BareChip) << "the jumper still set";
  controller().SetEepromDisconnected(false);
  controller().PowerCycle();
  EXPECT_EQ(controller().GetMode(), Mode::ControllerFirmware);
}

TEST_F(FirmwareIntegrity, OnlyTheHelperAnswersTheEepromRequest) {
  Boot(Padded({0xFF}));
  UsbSession usb;
  ASSERT_TRUE(usb.Open());
  Bytes data;
  // An idle loop (the HEX file of docs/emulator.md) runs on the core; with RENUM still 0 the
  // chip's default device answers, and it stalls the EEPROM request.
  LoadAndRun(usb, 0x0000, {0x80, 0xFE});
  EXPECT_EQ(controller().GetMode(), Mode::CodeOnCore);
  EXPECT_EQ(usb.VendorIn(0xA2, 0, 0xBEEF, 16, data), LIBUSB_ERROR_PIPE);
  EXPECT_EQ(usb.VendorOut(0xA2, 0, 0xBEEF, {1, 2}), LIBUSB_ERROR_PIPE);
  EXPECT_EQ(controller().Eeprom()[0], 0xFF);

  LoadAndRun(usb, 0x0000, HelperCode());
  EXPECT_EQ(controller().GetMode(), Mode::CodeOnCore);
  EXPECT_EQ(usb.VendorIn(0xA2, 0, 0xBEEF, 16, data), 16);
}

TEST_F(FirmwareIntegrity, EepromTrafficIsCountedPerRequest) {
  Boot(Padded({0xFF}));
  UsbSession usb;
  ASSERT_TRUE(usb.Open());
  LoadAndRun(usb, 0x0000, HelperCode());
  // The helper reads the EEPROM's header as it starts; its answer to the identity request comes
  // after that.
  Bytes identity;
  ASSERT_GT(usb.VendorIn(0xB0, 0, 0, 64, identity), 0);
  const auto before = controller().Traffic();
  ASSERT_EQ(usb.VendorOut(0xA2, 0x0010, 0xBEEF, Bytes(16, 0x55)), 16);  // within one 128-byte page
  ASSERT_EQ(usb.VendorOut(0xA2, 0x0078, 0xBEEF, Bytes(16, 0x55)), 16);  // across two pages
  Bytes data;
  ASSERT_EQ(usb.VendorIn(0xA2, 0x0010, 0xBEEF, 16, data), 16);
  const auto after = controller().Traffic();
  // A page write is the device address, two address bytes and its data, then one polling
  // address byte that the finished part acknowledges (the untimed part is done at once); the
  // helper splits a write at the page boundary. A read sets the address as a write does, then
  // the device address again and the data.
  EXPECT_EQ(after.i2cBytes - before.i2cBytes, (3u + 16 + 1) + 2 * (3u + 1) + 16 + (3u + 1 + 16));
  EXPECT_EQ(after.pageWrites - before.pageWrites, 3u);
}

}  // namespace
