// The emulated device node spoken to with raw usbdevfs requests, as a program without libusb
// would: each open device file is a connection of its own, and a blocking reap waits for its URB.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <thread>

#include "emulator/emulator.h"
#include "tests/support/emulated_test_env.h"

namespace {

constexpr std::uint8_t kOut = 0x02;
constexpr std::uint8_t kIn = 0x86;
constexpr std::uint8_t kEcho = 0x01;
// The first emulated controller: bus 1, device 2.
constexpr char kNode[] = "/dev/bus/usb/001/002";

// One open device file on the first emulated controller.
class DeviceFile {
 public:
  DeviceFile() : fd_(open(kNode, O_RDWR | O_CLOEXEC)) {}
  ~DeviceFile() {
    if (fd_ >= 0) close(fd_);
  }
  DeviceFile(const DeviceFile&) = delete;
  DeviceFile& operator=(const DeviceFile&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  // The request's result, or -errno.
  int Request(unsigned long request, void* argument) const {
    const int result = ioctl(fd_, request, argument);
    return result < 0 ? -errno : result;
  }

 private:
  int fd_;
};

usbdevfs_urb BulkUrb(std::uint8_t endpoint, std::uint8_t* buffer, int length) {
  usbdevfs_urb urb{};
  urb.type = USBDEVFS_URB_TYPE_BULK;
  urb.endpoint = endpoint;
  urb.buffer = buffer;
  urb.buffer_length = length;
  return urb;
}

class UsbdevfsNode : public testing::Test {
 protected:
  void SetUp() override {
    TestEmulator().controller().ClearFaults();
    TestEmulator().controller().Replug();
  }
};

TEST_F(UsbdevfsNode, ABlockingReapWaitsForItsUrb) {
  DeviceFile reader, writer;
  ASSERT_TRUE(reader.IsOpen());
  ASSERT_TRUE(writer.IsOpen());
  std::uint8_t reply[64] = {};
  usbdevfs_urb in = BulkUrb(kIn, reply, sizeof reply);
  ASSERT_EQ(reader.Request(USBDEVFS_SUBMITURB, &in), 0);  // no reply yet: it stays pending

  // The reply comes from the other connection's command, while the reader waits in its reap.
  std::thread sender([&writer] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::uint8_t packet[2] = {kEcho, 0x5A};
    usbdevfs_urb out = BulkUrb(kOut, packet, sizeof packet);
    EXPECT_EQ(writer.Request(USBDEVFS_SUBMITURB, &out), 0);
    void* reaped = nullptr;
    EXPECT_EQ(writer.Request(USBDEVFS_REAPURB, &reaped), 0);
    EXPECT_EQ(reaped, &out);
  });
  void* reaped = nullptr;
  EXPECT_EQ(reader.Request(USBDEVFS_REAPURB, &reaped), 0);
  sender.join();
  EXPECT_EQ(reaped, &in);
  EXPECT_EQ(in.status, 0);
  ASSERT_EQ(in.actual_length, 1);
  EXPECT_EQ(reply[0], 0x5A);
}

}  // namespace
