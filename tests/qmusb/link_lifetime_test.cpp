// What the library keeps of a controller between calls: its device file, open but not claimed,
// so another program can claim the controller between two calls; and how it finds the
// controller again after it was unplugged, or power-cycled with other ids.
#include <gtest/gtest.h>
#include <libusb.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "emulator/stand_in_firmware.h"
#include "qmusb/qmusb.h"
#include "tests/qmusb/library_test_fixture.h"
#include "tests/support/emulated_test_env.h"

namespace {

using Texts = std::vector<std::string>;

constexpr char kOpenFailed[] =
    "Failed to open the USB driver.  Please check the USB connection status.";

// Another program's hold on the controller, through its own libusb context and device file.
class OtherProgram {
 public:
  OtherProgram() {
    if (libusb_init(&context_) != LIBUSB_SUCCESS) context_ = nullptr;
  }
  ~OtherProgram() {
    if (handle_) libusb_close(handle_);
    if (context_) libusb_exit(context_);
  }
  // Claims interface 0 of the first 04b4:8613 device: what the library would prevent if it
  // kept its claim between calls.
  int Claim() {
    if (!context_) return LIBUSB_ERROR_OTHER;
    if (!handle_) handle_ = libusb_open_device_with_vid_pid(context_, 0x04b4, 0x8613);
    if (!handle_) return LIBUSB_ERROR_NO_DEVICE;
    return libusb_claim_interface(handle_, 0);
  }
  void Release() { libusb_release_interface(handle_, 0); }

 private:
  libusb_context* context_ = nullptr;
  libusb_device_handle* handle_ = nullptr;
};

class LinkLifetime : public FirstControllerTest {};

// Another process claims the controller and lets go: 0 when it could, 3 when it was busy.
int ClaimFromAnotherProcess() {
  const int status = std::system(QMUSB_CLAIM_PROBE " >/dev/null");
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(LinkLifetime, AnotherProcessCanClaimTheControllerBetweenTwoCalls) {
  std::int16_t info[8];
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(qmQuery(info), QMUSB_OK);
    EXPECT_EQ(ClaimFromAnotherProcess(), 0) << "after call " << i;
  }
  EXPECT_EQ(RecordedTexts(), Texts{});
}

TEST_F(LinkLifetime, AnotherProgramsClaimKeepsTheLibraryOutUntilItLetsGo) {
  std::int16_t info[8];
  ASSERT_EQ(qmQuery(info), QMUSB_OK);
  OtherProgram other;
  EXPECT_EQ(other.Claim(), LIBUSB_SUCCESS);
  // While the other program holds the claim (it takes no lock, as fxload or cycfx2prog), a
  // call cannot have the controller: it waits for the timeout and fails as busy.
  EXPECT_EQ(qmQuery(info), QMUSB_FAILED);
  EXPECT_EQ(RecordedTexts(), Texts{"Error code = 170"});
  EXPECT_EQ(Chip().BulkOut().size(), 1u) << "nothing sent while another program had it";
  other.Release();
  ClearRecordedBoxes();
  EXPECT_EQ(qmQuery(info), QMUSB_OK);
  EXPECT_EQ(RecordedTexts(), Texts{});
  EXPECT_EQ(other.Claim(), LIBUSB_SUCCESS);
  other.Release();
}

TEST_F(LinkLifetime, ManyCallsKeepOneDeviceFile) {
  std::int16_t info[8];
  ASSERT_EQ(qmQuery(info), QMUSB_OK);
  const std::size_t connections = Chip().OpenConnections();
  for (int i = 0; i < 50; ++i) ASSERT_EQ(qmQuery(info), QMUSB_OK);
  EXPECT_EQ(Chip().OpenConnections(), connections);
  EXPECT_FALSE(Chip().InterfaceClaimed());
}

TEST_F(LinkLifetime, AnUnpluggedControllerIsFoundAgainWhenPluggedBackIn) {
  std::int16_t info[8];
  ASSERT_EQ(qmQuery(info), QMUSB_OK);
  Chip().Unplug();
  EXPECT_EQ(qmQuery(info), QMUSB_FAILED);
  EXPECT_EQ(RecordedTexts(), Texts{kOpenFailed});
  Chip().Replug();
  ClearRecordedBoxes();
  EXPECT_EQ(qmQuery(info), QMUSB_OK);
  EXPECT_EQ(RecordedTexts(), Texts{});
}

TEST_F(LinkLifetime, APowerCycleWithOtherIdsIsSeen) {
  std::int16_t info[8];
  ASSERT_EQ(qmQuery(info), QMUSB_OK);
  // A firmware image with ids the driver's table does not have: after the power cycle this is
  // no controller any more, however well the process knew it before.
  Chip().SetEeprom(qm520emu::MakeControllerImage({0x1234, 0x5678, 1, 3}));
  Chip().PowerCycle();
  EXPECT_EQ(qmQuery(info), QMUSB_FAILED);
  EXPECT_EQ(qmDevice(0), QMUSB_NO_SUCH_CONTROLLER);
  EXPECT_EQ(Chip().TransferCount(), 0u);
  // Back to the table's ids, with a new version: the new descriptors and firmware are seen.
  Chip().SetEeprom(qm520emu::MakeControllerImage({0x04b4, 0x8613, 2, 3}));
  Chip().PowerCycle();
  ClearRecordedBoxes();
  ASSERT_EQ(qmDevice(0), QMUSB_OK);
  ASSERT_EQ(qmQuery(info), QMUSB_OK);
  EXPECT_EQ(info[6], 2);
  EXPECT_EQ(info[7], 3);
  EXPECT_EQ(RecordedTexts(), Texts{});
}

}  // namespace
