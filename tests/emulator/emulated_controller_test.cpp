// The emulated controller as libusb sees it: the command set, the chip's requests, the faults,
// unplugging and booting from the EEPROM.
#include <gtest/gtest.h>
#include <libusb.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <utility>

#include "emulator/emulator.h"
#include "emulator/stand_in_firmware.h"
#include "tests/emulator/usb_session.h"
#include "tests/support/helper_hex.h"
#include "tests/support/emulated_test_env.h"

namespace {

using qm520emu::Fault;
using qm520emu::FaultTarget;
using qm520emu::Mode;
using Bytes = std::vector<std::uint8_t>;

// Bit 7 of a USB endpoint address gives the direction: 0x02 is endpoint 2 towards the device, 0x86
// is endpoint 6 towards the host.
constexpr std::uint8_t kOut = 0x02;
constexpr std::uint8_t kIn = 0x86;

// The tests share the emulator that TestEmulator() returns, so what one leaves behind can reach
// the next. SetUp clears armed faults and replugs, but it does not rewrite the EEPROM: a test that
// changes the image has to put a bootable one back itself.
class EmulatedController : public testing::Test {
 protected:
  void SetUp() override {
    // Faults go first, so that one left armed cannot hit the transfers of the new connection. The
    // replug has to precede Open, because a connection made earlier dies with the unplugged
    // device.
    controller().ClearFaults();
    controller().Replug();  // plugged in, freshly booted
    ASSERT_TRUE(usb_.Open());
  }
  void TearDown() override { controller().ClearFaults(); }

  static qm520emu::Controller& controller() { return TestEmulator().controller(); }

  // One command packet and its reply; returns the libusb result of the read.
  int Exchange(const Bytes& packet, Bytes& reply, std::size_t length = 8) {
    // When the send fails, its error is returned and no read is tried, so reply keeps its former
    // content. A result of 0 therefore means that both transfers succeeded.
    if (const int sent = usb_.BulkOut(kOut, packet); sent != 0) return sent;
    return usb_.BulkIn(kIn, length, reply);
  }

  // Opened in SetUp and holding the interface claim for the whole test. A second session can claim
  // the interface only after an unplug or a power cycle has ended this one's claim.
  UsbSession usb_;
};

// The rows run in order against one controller and depend on each other: the EEPROM read expects
// the eight bytes written by the row before it. The position goes to 0x20 = 32, up to 33 and back
// to 32, and must be 0 once the zero and reset rows have run.
TEST_F(EmulatedController, AnswersTheCommandSet) {
  struct Case {
    const char* name;
    Bytes packet;
    Bytes reply;
  };
  // The last two bytes of the query reply are the firmware version, here 1 and 1, and come from
  // the image the controller booted.
  const std::vector<Case> cases{
      {"echo", {0x01, 0xF0}, {0xF0}},
      {"query", {0x05}, {0x00, 'Q', 5, 2, 0, 0, 1, 1}},
      {"go to", {0x04, 0x20}, {0x00}},
      {"step up", {0x08}, {0x00}},
      {"step down", {0x07}, {0x00}},
      {"write user EEPROM", {0x03, 9, 8, 7, 6, 5, 4, 3, 2}, {0x00}},
      {"read user EEPROM", {0x02}, {9, 8, 7, 6, 5, 4, 3, 2}},
      {"zero", {0x09}, {0x00}},
      {"reset", {0x06}, {0x00}},
      {"unknown command", {0x42}, {0x11}},
      {"go to without position", {0x04}, {0x0D}},
  };
  for (const auto& c : cases) {
    Bytes reply;
    ASSERT_EQ(Exchange(c.packet, reply), 0) << c.name;
    EXPECT_EQ(reply, c.reply) << c.name;
  }
  EXPECT_EQ(controller().Position(), 0);
  // The log has one entry per packet sent, refused commands included, so its size must equal the
  // number of rows. Entry 2 is the third row, "go to".
  const auto received = controller().BulkOut();
  ASSERT_EQ(received.size(), cases.size());
  EXPECT_EQ(received[2].data, (Bytes{0x04, 0x20}));
}

TEST_F(EmulatedController, PositionFollowsGotoAndSteps) {
  Bytes reply;
  ASSERT_EQ(Exchange({0x04, 100}, reply), 0);
  ASSERT_EQ(Exchange({0x08}, reply), 0);
  ASSERT_EQ(Exchange({0x08}, reply), 0);
  ASSERT_EQ(Exchange({0x07}, reply), 0);
  // 100 + 1 + 1 - 1 = 101.
  EXPECT_EQ(controller().Position(), 101);
}

TEST_F(EmulatedController, FaultsOnDemand) {
  Bytes reply;
  controller().ArmFault(Fault::Status0D);
  ASSERT_EQ(Exchange({0x05}, reply), 0);
  EXPECT_EQ(reply[0], 0x0D);
  controller().ArmFault(Fault::Status11);
  ASSERT_EQ(Exchange({0x05}, reply), 0);
  EXPECT_EQ(reply[0], 0x11);
  ASSERT_EQ(Exchange({0x05}, reply), 0);  // each fault hits once
  EXPECT_EQ(reply[0], 0x00);

  // The stall hits the command packet itself, so there is no reply to read and BulkOut is called
  // without Exchange.
  controller().ArmFault(Fault::Stall, FaultTarget::BulkOut);
  EXPECT_EQ(usb_.BulkOut(kOut, {0x05}), LIBUSB_ERROR_PIPE);
  controller().ArmFault(Fault::ShortRead);
  ASSERT_EQ(Exchange({0x05}, reply), 0);
  // The query reply is 8 bytes long; the fault holds back one.
  EXPECT_EQ(reply.size(), 7u);
  // A scripted reply needs no command before it. Ten bytes against a read of eight give libusb's
  // overflow error, not a cut-off reply.
  controller().ScriptReply({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  EXPECT_EQ(usb_.BulkIn(kIn, 8, reply), LIBUSB_ERROR_OVERFLOW);
  controller().ArmFault(Fault::Timeout, FaultTarget::BulkIn);
  EXPECT_EQ(Exchange({0x05}, reply, 8), LIBUSB_ERROR_TIMEOUT);
}

TEST_F(EmulatedController, AFaultArmedAfterSomeTransfersLetsThemPassThenHits) {
  Bytes reply;
  // Only the transfers the fault would hit count: the bulk OUT packets pass it by.
  controller().ArmFault(Fault::Status0D, FaultTarget::BulkIn, 2, 2);
  for (const int expected : {0x00, 0x00, 0x0D, 0x0D, 0x00}) {
    ASSERT_EQ(Exchange({0x05}, reply), 0);
    EXPECT_EQ(reply[0], expected);
  }
  // With a fault the transfers before it do not reach, a second armed fault still hits first.
  controller().ArmFault(Fault::Stall, FaultTarget::BulkOut, 1, 1);
  // The exchange below sends the one OUT packet that the stall lets pass, and its read comes up
  // short. The next OUT packet is then the stalled one, and the one after it goes through.
  controller().ArmFault(Fault::ShortRead, FaultTarget::BulkIn, 1);
  ASSERT_EQ(Exchange({0x05}, reply), 0);
  EXPECT_EQ(reply.size(), 7u);
  EXPECT_EQ(usb_.BulkOut(kOut, {0x05}), LIBUSB_ERROR_PIPE);
  EXPECT_EQ(usb_.BulkOut(kOut, {0x05}), 0);
}

TEST_F(EmulatedController, AReadWithNoCommandWaitsWithoutSpinning) {
  rusage before{}, after{};
  // RUSAGE_SELF adds up the time of all threads in the process, so spinning counts on whichever
  // thread it happens.
  getrusage(RUSAGE_SELF, &before);
  Bytes reply;
  EXPECT_EQ(usb_.BulkIn(kIn, 8, reply, 400), LIBUSB_ERROR_TIMEOUT);
  getrusage(RUSAGE_SELF, &after);
  auto cpuMs = [](const rusage& usage) {
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
  };
  // A busy-polling host would burn the whole 400 ms.
  EXPECT_LT(cpuMs(after) - cpuMs(before), 200.0);
}

TEST_F(EmulatedController, UnplugAfterTransfersAndReplug) {
  Bytes reply;
  // The first transfer still completes; the device is gone for the read that follows.
  controller().UnplugAfter(1);
  EXPECT_EQ(usb_.BulkOut(kOut, {0x05}), 0);
  EXPECT_EQ(usb_.BulkIn(kIn, 8, reply), LIBUSB_ERROR_NO_DEVICE);
  EXPECT_FALSE(controller().Plugged());
  controller().Replug();
  // The fixture's connection stays dead after the replug, so a new one is needed.
  UsbSession again;
  ASSERT_TRUE(again.Open());
  EXPECT_EQ(again.BulkOut(kOut, {0x05}), 0);
  EXPECT_EQ(again.BulkIn(kIn, 8, reply), 0);
}

// Where a fresh libusb context finds a controller with the emulated ids: bus and address.
std::optional<std::pair<int, int>> FindOnBus(std::uint16_t vendorId, std::uint16_t productId) {
  libusb_context* context = nullptr;
  if (libusb_init(&context) != 0) return std::nullopt;
  libusb_device** list = nullptr;
  // A negative count is an error: the loop then does not run and there is no list to free.
  const ssize_t count = libusb_get_device_list(context, &list);
  std::optional<std::pair<int, int>> found;
  for (ssize_t i = 0; i < count; ++i) {
    libusb_device_descriptor descriptor{};
    if (libusb_get_device_descriptor(list[i], &descriptor) == 0 && descriptor.idVendor == vendorId &&
        descriptor.idProduct == productId)
      found = std::make_pair(static_cast<int>(libusb_get_bus_number(list[i])),
                             static_cast<int>(libusb_get_device_address(list[i])));
  }
  // The 1 also drops the reference held on each listed device, which must happen before the
  // context is closed.
  if (count >= 0) libusb_free_device_list(list, 1);
  libusb_exit(context);
  return found;
}

// What kind of file path is in the testbed: S_IFDIR, S_IFIFO, ...; 0 when there is none.
unsigned FileKind(const std::string& path) {
  struct stat status {};
  // lstat does not follow a symbolic link, so a link would be reported as a link and not as its
  // target.
  return lstat(path.c_str(), &status) == 0 ? (status.st_mode & S_IFMT) : 0;
}

TEST_F(EmulatedController, AnUnpluggedControllerLeavesTheBusAndComesBackAtItsAddress) {
  const std::string root = TestEmulator().RootDir();
  // Directory 1-1 under usb1 and node 001/002 are the same device, on bus 1 at address 2, the pair
  // FindOnBus must return.
  const std::string sysfs = root + "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-1";
  const std::string node = root + "/dev/bus/usb/001/002";
  const auto vendorId = controller().VendorId(), productId = controller().ProductId();
  ASSERT_EQ(FindOnBus(vendorId, productId), std::make_pair(1, 2));
  ASSERT_EQ(FileKind(sysfs), static_cast<unsigned>(S_IFDIR));
  ASSERT_EQ(FileKind(node), static_cast<unsigned>(S_IFIFO));

  controller().Unplug();
  EXPECT_FALSE(controller().Plugged());
  EXPECT_EQ(FindOnBus(vendorId, productId), std::nullopt);
  EXPECT_EQ(FileKind(sysfs), 0u);
  EXPECT_EQ(FileKind(node), 0u);
  UsbSession gone;
  EXPECT_FALSE(gone.Open());
  Bytes reply;
  EXPECT_EQ(Exchange({0x05}, reply), LIBUSB_ERROR_NO_DEVICE);  // the connection made before

  controller().Replug();
  EXPECT_EQ(FindOnBus(vendorId, productId), std::make_pair(1, 2));
  EXPECT_EQ(FileKind(sysfs), static_cast<unsigned>(S_IFDIR));
  EXPECT_EQ(FileKind(node), static_cast<unsigned>(S_IFIFO));  // the readiness FIFO again
  UsbSession again;
  ASSERT_TRUE(again.Open());
  EXPECT_EQ(again.BulkOut(kOut, {0x05}), 0);
  EXPECT_EQ(again.BulkIn(kIn, 8, reply), 0);
}

TEST_F(EmulatedController, AnUnplugAfterTransfersTakesTheControllerOffTheBus) {
  const auto vendorId = controller().VendorId(), productId = controller().ProductId();
  controller().UnplugAfter(1);
  EXPECT_EQ(usb_.BulkOut(kOut, {0x05}), 0);
  // No further transfer is made here: the first one's completion alone must take the device off
  // the bus.
  EXPECT_FALSE(controller().Plugged());
  EXPECT_EQ(FindOnBus(vendorId, productId), std::nullopt);
  controller().Replug();
  EXPECT_EQ(FindOnBus(vendorId, productId), std::make_pair(1, 2));
}

TEST_F(EmulatedController, HelperFirmwareServesTheEeprom) {
  Bytes data;
  EXPECT_EQ(usb_.VendorOut(0xA2, 0, 0xBEEF, {1, 2, 3}), LIBUSB_ERROR_PIPE);  // no helper yet
  // The CPU is held while the code RAM is overwritten, so that it does not run a half-loaded
  // program; releasing it starts the helper. The result 1 is the number of bytes transferred, as
  // for the other vendor requests.
  ASSERT_EQ(usb_.HoldCpu(true), 1);
  EXPECT_TRUE(controller().CpuHeld());
  const Bytes helper = HelperCodeImage();
  // Request 0xA0 is the chip's own RAM access, which works without firmware; its value field is
  // the RAM address.
  ASSERT_EQ(usb_.VendorOut(0xA0, 0x0000, 0, helper), static_cast<int>(helper.size()));
  ASSERT_EQ(usb_.HoldCpu(false), 1);
  EXPECT_EQ(controller().GetMode(), Mode::CodeOnCore);
  EXPECT_EQ(controller().Ram()[0x100], helper[0x100]);

  // The value field is the EEPROM address, so the fourth byte, 0xEF, lands at 0x1230 + 3 = 0x1233.
  ASSERT_EQ(usb_.VendorOut(0xA2, 0x1230, 0xBEEF, {0xDE, 0xAD, 0xBE, 0xEF}), 4);
  ASSERT_EQ(usb_.VendorIn(0xA2, 0x1230, 0xBEEF, 4, data), 4);
  EXPECT_EQ(data, (Bytes{0xDE, 0xAD, 0xBE, 0xEF}));
  EXPECT_EQ(controller().Eeprom()[0x1233], 0xEF);
  controller().CorruptEepromReadAt(0x1231);
  ASSERT_EQ(usb_.VendorIn(0xA2, 0x1230, 0xBEEF, 4, data), 4);
  // The corrupted byte comes back with its bits inverted: 0xAD becomes 0x52. Its neighbours are
  // unchanged.
  EXPECT_EQ(data, (Bytes{0xDE, 0x52, 0xBE, 0xEF}));

  Bytes reply;  // the command set is gone while the helper runs
  EXPECT_EQ(usb_.BulkOut(kOut, {0x05}, 300), LIBUSB_ERROR_TIMEOUT);
  const auto controls = controller().Controls();
  ASSERT_FALSE(controls.empty());
  EXPECT_EQ(controls.front().request, 0xA2);
  EXPECT_EQ(controls.front().index, 0xBEEF);
}

TEST_F(EmulatedController, PowerCycleBootsTheEeprom) {
  // Version 1, 2 differs from the usual 1, 1, so the query below proves that the new image was
  // booted. The new content takes effect with the power cycle.
  controller().SetEeprom(qm520emu::MakeControllerImage({0x04B4, 0x8613, 1, 2}));
  controller().PowerCycle();
  EXPECT_EQ(controller().GetMode(), Mode::ControllerFirmware);
  UsbSession booted;
  ASSERT_TRUE(booted.Open());
  Bytes reply;
  ASSERT_EQ(booted.BulkOut(kOut, {0x05}), 0);
  ASSERT_EQ(booted.BulkIn(kIn, 8, reply), 0);
  EXPECT_EQ(reply[6], 1);
  EXPECT_EQ(reply[7], 2);

  // An EEPROM full of 0xFF holds no boot image. The bare chip still enumerates and can be opened,
  // but nothing takes the bulk packet.
  controller().SetEeprom(Bytes(qm520emu::kEepromSize, 0xFF));
  controller().PowerCycle();
  EXPECT_EQ(controller().GetMode(), Mode::BareChip);
  UsbSession bare;
  ASSERT_TRUE(bare.Open());
  EXPECT_EQ(bare.BulkOut(kOut, {0x05}, 300), LIBUSB_ERROR_TIMEOUT);
  // Later tests boot from this EEPROM, and the command set test expects version 1, 1 in the query
  // reply.
  controller().SetEeprom(qm520emu::MakeControllerImage({0x04B4, 0x8613, 1, 1}));
}

}  // namespace

namespace {

TEST_F(EmulatedController, AClaimBelongsToOneConnectionUntilItIsClosed) {
  EXPECT_TRUE(controller().InterfaceClaimed());
  {
    // The inner scope closes the refused session before the next check: its closing must not
    // release the fixture's claim.
    UsbSession other;
    EXPECT_FALSE(other.Open()) << "another connection's claim is refused, as usbfs does";
  }
  EXPECT_TRUE(controller().InterfaceClaimed());
  // A power cycle ends the claim with the device that held it; the old connection is dead.
  controller().PowerCycle();
  EXPECT_FALSE(controller().InterfaceClaimed());
  Bytes reply;
  EXPECT_EQ(Exchange({0x05}, reply), LIBUSB_ERROR_NO_DEVICE);
  UsbSession fresh;
  EXPECT_TRUE(fresh.Open());
}

TEST_F(EmulatedController, ClosedConnectionsLeaveNothingBehind) {
  Bytes reply;
  ASSERT_EQ(Exchange({0x05}, reply), 0);
  // Counted after an exchange, so that connections left closed by earlier tests are already freed
  // and do not distort the comparison.
  const std::size_t before = controller().OpenConnections();
  for (int i = 0; i < 20; ++i) {
    UsbSession other;
    other.Open();  // its claim is refused (the fixture holds it); its requests still reach the chip
    Bytes otherReply;
    EXPECT_EQ(other.BulkOut(kOut, {0x05}), 0);
    // Each session reads its own reply, so none is left over for the fixture's exchange after the
    // loop.
    EXPECT_EQ(other.BulkIn(kIn, 8, otherReply), 0);
  }
  ASSERT_EQ(Exchange({0x05}, reply), 0);  // the next request frees what the closed ones left
  EXPECT_EQ(controller().OpenConnections(), before);
}

}  // namespace
