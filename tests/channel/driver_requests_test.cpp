// The driver channel on the emulated controller: links, the five requests as the chip
// receives them, and the error codes a program reads back.
#include <dirent.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "channel/driver_channel.h"
#include "channel/exchange_lock.h"
#include "tests/support/emulated_test_env.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// How many of this process's descriptors are open on a USB device node.
int OpenUsbNodes() {
  int count = 0;
  DIR* fds = opendir("/proc/self/fd");
  // A result of -1 fails the caller's check for at least one open node.
  if (fds == nullptr) return -1;
  while (dirent* entry = readdir(fds)) {
    char target[4096];
    const std::string link = std::string("/proc/self/fd/") + entry->d_name;
    // readlink adds no terminator, so one byte of the buffer is kept free for it.
    const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
    // The "." and ".." entries are not symbolic links; readlink fails on them and they are
    // skipped.
    if (length <= 0) continue;
    target[length] = '\0';
    if (std::string(target).find("/dev/bus/usb/") != std::string::npos) ++count;
  }
  closedir(fds);
  return count;
}

// Gives each test a plugged controller with no armed faults and an empty log. The emulated
// controller outlives a single test, so whatever one test does to it would otherwise reach the
// next.
class DriverChannel : public testing::Test {
 protected:
  void SetUp() override {
    if (!Chip().Plugged()) Chip().Replug();
    Chip().ClearFaults();
    Chip().ClearLog();
  }
  void TearDown() override {
    // Null and INVALID_HANDLE_VALUE both mean that no link is open: the first is set after a
    // close, the second by a failed open. Other values belong to a test that ended with its link
    // still open.
    if (g_hDriver != nullptr && g_hDriver != INVALID_HANDLE_VALUE) CloseHandle(g_hDriver);
    g_hDriver = nullptr;
  }
  static qm520emu::Controller& Chip() { return TestEmulator().controller(0); }

  // The controller's first exchange makes its mark file, which starts set, so that exchange
  // drops what waits first (a read on each IN pipe). A test that counts the transfers of its
  // own requests has that exchange made first, and counts from after it.
  void MakeTheMarkFirst() {
    {
      // The inner block ends the exchange before the log is cleared, so that nothing done under
      // the lock is counted later.
      ExchangeLock exchange(kDefaultLinkName);
      ASSERT_TRUE(OpenDriver(kDefaultLinkName));
      EXPECT_TRUE(CloseHandle(g_hDriver));
      g_hDriver = nullptr;
    }
    Chip().ClearLog();
  }

  // One request on a freshly opened link, as the system makes them.
  DWORD Request(DWORD code, void* record, DWORD recordSize, void* data, DWORD dataSize,
                DWORD* returned = nullptr) {
    // The checks here are EXPECT, because ASSERT returns without a value and this method returns
    // one. A failure is recorded and the request still goes on.
    EXPECT_TRUE(OpenDriver(kDefaultLinkName));
    DWORD ignored = 0;
    const BOOL ok = DeviceIoControl(g_hDriver, code, record, recordSize, data, dataSize,
                                    returned ? returned : &ignored, nullptr);
    // The error is read before the link is closed, since a later call may overwrite the thread's
    // last error.
    const DWORD error = ok ? ERROR_SUCCESS : GetLastError();
    EXPECT_TRUE(CloseHandle(g_hDriver));
    g_hDriver = nullptr;
    return error;
  }
};

TEST_F(DriverChannel, OpensTheFirstControllersLink) {
  ASSERT_TRUE(OpenDriver(kDefaultLinkName));
  EXPECT_NE(g_hDriver, INVALID_HANDLE_VALUE);
  EXPECT_NE(g_hDriver, nullptr);
}

TEST_F(DriverChannel, LinksWithoutAControllerDoNotExist) {
  // In ASCII '/' is one below '0', 'p' is '0' + 64 and 'q' is '0' + 65. Counted from '0', these
  // names lie at and just outside the ends of the range 0 to 64; the others have a missing
  // instance character, an unattached instance or a foreign name.
  for (const char* name : {"2qm5s-1", "2qm5s-p", "2qm5s-q", "2qm5s-", "2qm5s-/", "other"}) {
    EXPECT_FALSE(OpenDriver(name)) << name;
    EXPECT_EQ(g_hDriver, INVALID_HANDLE_VALUE) << name;
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND) << name;
  }
  // Opening by a wrong name must be settled without any traffic to the attached controller.
  EXPECT_EQ(Chip().TransferCount(), 0u);
}

TEST_F(DriverChannel, UnpluggedControllerCannotBeOpened) {
  Chip().Unplug();
  EXPECT_FALSE(OpenDriver(kDefaultLinkName));
  EXPECT_EQ(g_hDriver, INVALID_HANDLE_VALUE);
  // Only the presence of an error is checked here, not a particular code.
  EXPECT_NE(GetLastError(), ERROR_SUCCESS);
}

TEST_F(DriverChannel, ClosedLinkHoldsNoClaimAndCannotBeUsed) {
  ASSERT_TRUE(OpenDriver(kDefaultLinkName));
  EXPECT_TRUE(Chip().InterfaceClaimed());
  const int open = OpenUsbNodes();
  EXPECT_GE(open, 1);
  // Keeps the first link's handle, because the reopening below overwrites g_hDriver. The old value
  // must stay invalid even after a second link has been opened and closed.
  HANDLE closed = g_hDriver;
  ASSERT_TRUE(CloseHandle(g_hDriver));
  EXPECT_FALSE(Chip().InterfaceClaimed()) << "the claim ends with the link";
  // The device file stays open for the next link (it stops no other program), once.
  EXPECT_EQ(OpenUsbNodes(), open);
  ASSERT_TRUE(OpenDriver(kDefaultLinkName));
  ASSERT_TRUE(CloseHandle(g_hDriver));
  EXPECT_EQ(OpenUsbNodes(), open);
  BulkPipe pipe{kReadPipe};
  BYTE reply[8];
  EXPECT_FALSE(DeviceIoControl(closed, IOCTL_EZUSB_BULK_READ, &pipe, sizeof pipe, reply,
                               sizeof reply, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(CloseHandle(closed));
  // Both links are closed by now; null keeps TearDown from closing one again.
  g_hDriver = nullptr;
}

TEST_F(DriverChannel, VendorRequestHoldsAndReleasesTheCpu) {
  // Hold comes before release, so the two logged transfers carry 1 and then 0, and the test ends
  // with the CPU running.
  for (const BYTE hold : {BYTE{1}, BYTE{0}}) {
    VendorRequestIn record{};
    record.bRequest = 0xA0;
    record.wValue = 0xE600;
    record.wLength = 1;
    record.direction = 0;
    record.bData = hold;
    EXPECT_EQ(Request(IOCTL_EZUSB_VENDOR_REQUEST, &record, sizeof record, nullptr, 0),
              ERROR_SUCCESS);
    EXPECT_EQ(Chip().CpuHeld(), hold == 1);
  }
  const auto controls = Chip().Controls();
  ASSERT_EQ(controls.size(), 2u);
  // 0x40 is a vendor request to the device itself, with data going from host to device.
  EXPECT_EQ(controls[0].requestType, 0x40);
  EXPECT_EQ(controls[0].request, 0xA0);
  EXPECT_EQ(controls[0].value, 0xE600);
  EXPECT_EQ(controls[0].index, 0);
  EXPECT_EQ(controls[0].length, 1);
  EXPECT_EQ(controls[0].data, Bytes{1});
  EXPECT_EQ(controls[1].data, Bytes{0});
}

TEST_F(DriverChannel, AnchorDownloadLoadsRam) {
  // The offset travels as the transfer's value field: five bytes sent with 0x0100 must fill RAM
  // from 0x100 to 0x104.
  AnchorDownloadOffset record{0x0100};
  BYTE code[] = {0x02, 0x00, 0x80, 0x80, 0xFE};
  DWORD returned = 0;
  EXPECT_EQ(Request(IOCTL_EZUSB_ANCHOR_DOWNLOAD, &record, sizeof record, code, sizeof code,
                    &returned),
            ERROR_SUCCESS);
  EXPECT_EQ(returned, sizeof code);
  const auto ram = Chip().Ram();
  EXPECT_EQ(Bytes(ram.begin() + 0x100, ram.begin() + 0x105), Bytes(code, code + sizeof code));
  const auto controls = Chip().Controls();
  // The whole block goes out as one control transfer, not one per byte.
  ASSERT_EQ(controls.size(), 1u);
  EXPECT_EQ(controls[0].requestType, 0x40);
  EXPECT_EQ(controls[0].request, 0xA0);
  EXPECT_EQ(controls[0].value, 0x0100);
  EXPECT_EQ(controls[0].index, 0);
}

TEST_F(DriverChannel, VendorOrClassRequestWritesAndReadsBack) {
  VendorOrClassRequest write{};
  write.direction = 0;
  // Type and direction end up in the request type byte: 2 shifted left by 5 gives 0x40 for the
  // write, and direction 1 adds bit 7, giving 0xC0 for the read.
  write.requestType = 2;
  write.recepient = 0;
  write.request = 0xA0;
  write.value = 0x0200;
  BYTE data[] = {0xDE, 0xAD, 0xBE, 0xEF};
  EXPECT_EQ(Request(IOCTL_EZUSB_VENDOR_OR_CLASS_REQUEST, &write, sizeof write, data, sizeof data),
            ERROR_SUCCESS);

  // The copy keeps request and value, so the read addresses the same 0x0200 that was just written.
  VendorOrClassRequest read = write;
  read.direction = 1;
  BYTE back[4] = {};
  DWORD returned = 0;
  EXPECT_EQ(Request(IOCTL_EZUSB_VENDOR_OR_CLASS_REQUEST, &read, sizeof read, back, sizeof back,
                    &returned),
            ERROR_SUCCESS);
  EXPECT_EQ(Bytes(back, back + 4), Bytes(data, data + 4));
  EXPECT_EQ(returned, 4u);
  const auto controls = Chip().Controls();
  ASSERT_EQ(controls.size(), 2u);
  EXPECT_EQ(controls[0].requestType, 0x40);
  EXPECT_EQ(controls[1].requestType, 0xC0);
  // The record sets no length; the 4 comes from the size of the data buffer.
  EXPECT_EQ(controls[1].length, 4);
}

TEST_F(DriverChannel, BulkPipesCarryACommandAndItsReply) {
  // Each Request opens and closes a link of its own, so the lock, not the link, is what joins the
  // two requests.
  ExchangeLock exchange(kDefaultLinkName);  // a packet and its reply are one exchange
  BulkPipe write{kWritePipe};
  BYTE query[] = {0x05};
  EXPECT_EQ(Request(IOCTL_EZUSB_BULK_WRITE, &write, sizeof write, query, sizeof query),
            ERROR_SUCCESS);
  BulkPipe read{kReadPipe};
  BYTE reply[8] = {};
  DWORD returned = 0;
  EXPECT_EQ(Request(IOCTL_EZUSB_BULK_READ, &read, sizeof read, reply, sizeof reply, &returned),
            ERROR_SUCCESS);
  EXPECT_EQ(returned, 8u);
  const auto info = Chip().InfoBlock();
  EXPECT_EQ(Bytes(reply, reply + 8), Bytes(info.begin(), info.end()));
  const auto out = Chip().BulkOut();
  ASSERT_EQ(out.size(), 1u);
  // The record names a pipe number, while the chip sees an endpoint address; 0x02 is endpoint 2
  // with the direction bit clear, which means OUT.
  EXPECT_EQ(out[0].endpoint, 0x02);
  EXPECT_EQ(out[0].data, Bytes{0x05});
}

TEST_F(DriverChannel, PipesThatDoNotFitTheRequestAreRefused) {
  MakeTheMarkFirst();
  BYTE data[1] = {0x06};
  // The pipe exists but runs towards the host, so a write on it must be refused for its direction.
  BulkPipe inPipeForWrite{kReadPipe};
  EXPECT_EQ(Request(IOCTL_EZUSB_BULK_WRITE, &inPipeForWrite, sizeof inPipeForWrite, data,
                    sizeof data),
            ERROR_INVALID_PARAMETER);
  BulkPipe noSuchPipe{4};
  EXPECT_EQ(Request(IOCTL_EZUSB_BULK_READ, &noSuchPipe, sizeof noSuchPipe, data, sizeof data),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(Chip().TransferCount(), 0u);
}

TEST_F(DriverChannel, ShortRecordIsRefusedWithoutATransfer) {
  MakeTheMarkFirst();
  BulkPipe write{kWritePipe};
  BYTE data[1] = {0x06};
  // Declaring the record one byte too small must fail before its contents lead to a transfer, even
  // though the pipe and data would be valid.
  EXPECT_EQ(Request(IOCTL_EZUSB_BULK_WRITE, &write, sizeof write - 1, data, sizeof data),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(Chip().TransferCount(), 0u);
}

TEST_F(DriverChannel, StalledAndTimedOutRequestsGiveTheirCodes) {
  VendorRequestIn record{};
  record.bRequest = 0xA0;
  record.wValue = 0xE600;
  record.wLength = 1;
  record.bData = 1;
  // An armed fault is used up by the next control transfer, so each of the first two requests
  // below needs its own.
  Chip().ArmFault(qm520emu::Fault::Stall, qm520emu::FaultTarget::Control);
  EXPECT_EQ(Request(IOCTL_EZUSB_VENDOR_REQUEST, &record, sizeof record, nullptr, 0),
            ERROR_GEN_FAILURE);
  Chip().ArmFault(qm520emu::Fault::Timeout, qm520emu::FaultTarget::Control);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Request(IOCTL_EZUSB_VENDOR_REQUEST, &record, sizeof record, nullptr, 0),
            ERROR_SEM_TIMEOUT);
  // A loose bound: it shows that the request comes back by itself, without pinning the exact
  // timeout.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  // With no fault armed the same record succeeds, so neither the stall nor the timeout leaves the
  // channel unusable.
  EXPECT_EQ(Request(IOCTL_EZUSB_VENDOR_REQUEST, &record, sizeof record, nullptr, 0),
            ERROR_SUCCESS)
      << "the faults hit one request each";
}

TEST_F(DriverChannel, ControllerGoneBetweenOpenAndRequestIsNotConnected) {
  // The link is opened directly because Request would open it only after the unplugging, and the
  // open would then fail instead of the transfer. TearDown closes this link while the controller
  // is gone, and the next SetUp plugs it in again.
  ASSERT_TRUE(OpenDriver(kDefaultLinkName));
  Chip().Unplug();
  BulkPipe write{kWritePipe};
  BYTE data[1] = {0x06};
  EXPECT_FALSE(DeviceIoControl(g_hDriver, IOCTL_EZUSB_BULK_WRITE, &write, sizeof write, data,
                               sizeof data, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
}

}  // namespace
