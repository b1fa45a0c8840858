// The emulated device node: spoken to with raw usbdevfs requests, as a program without libusb
// would (each open device file a connection of its own; a blocking reap waits for its URB), and
// through libusb, with the process's heap watched: nothing of a request that was answered may
// stay behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/usbdevice_fs.h>
#include <malloc.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#include "emulator/emulator.h"
#include "tests/emulator/usb_session.h"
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

// The bytes the process has taken from malloc and not given back, in all its threads' arenas.
std::size_t HeapInUse() { return mallinfo2().uordblks; }

// The emulator ends a closed device file's connection on a thread of its own, and frees what
// that connection held a moment after the file was closed: on a loaded machine, after the
// test's next look at the heap. Both looks wait for it. The heap before a round: the least it
// shows over a moment.
std::size_t SettledHeapInUse() {
  std::size_t least = HeapInUse();
  for (int i = 0; i < 20; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    least = std::min(least, HeapInUse());
  }
  return least;
}

// How far the heap grew over before, once it came back under limit, or as it is after a few
// seconds: what a round leaves behind for good never goes.
long GrowthOnceSettled(std::size_t before, long limit) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    const long grown = static_cast<long>(HeapInUse()) - static_cast<long>(before);
    if (grown < limit || std::chrono::steady_clock::now() >= deadline) return grown;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::vector<std::uint8_t> SyncControlIn(const DeviceFile& file, std::uint16_t address, std::uint16_t length) {
  std::vector<std::uint8_t> data(length);
  usbdevfs_ctrltransfer transfer{0xC0, 0xA0, address, 0, length, 1000, data.data()};
  const int result = file.Request(USBDEVFS_CONTROL, &transfer);
  data.resize(result > 0 ? static_cast<std::size_t>(result) : 0);
  return data;
}

int SyncBulk(const DeviceFile& file, std::uint8_t endpoint, std::uint8_t* data, unsigned length) {
  usbdevfs_bulktransfer transfer{endpoint, length, 1000, data};
  return file.Request(USBDEVFS_BULK, &transfer);
}

struct Round {
  const char* name;
  // One round of requests; whether each came back as it should.
  std::function<bool(UsbSession& usb, const DeviceFile& raw)> run;
};

const Round kRounds[] = {
    {"bulk OUT and IN through libusb (URBs submitted and reaped)",
     [](UsbSession& usb, const DeviceFile&) {
       std::vector<std::uint8_t> reply;
       return usb.BulkOut(kOut, {kEcho, 0x33}) == 0 && usb.BulkIn(kIn, 64, reply) == 0 && reply == std::vector<std::uint8_t>{0x33};
     }},
    {"a control transfer through libusb",
     [](UsbSession& usb, const DeviceFile&) {
       std::vector<std::uint8_t> data;
       return usb.VendorIn(0xA0, 0x0000, 0, 16, data) == 16;
     }},
    {"a synchronous control request (as fxload sends)",
     [](UsbSession&, const DeviceFile& raw) { return SyncControlIn(raw, 0x0000, 16).size() == 16; }},
    {"synchronous bulk requests",
     [](UsbSession&, const DeviceFile& raw) {
       std::uint8_t packet[2] = {kEcho, 0x44};
       std::uint8_t reply[64] = {};
       return SyncBulk(raw, kOut, packet, sizeof packet) == 2 && SyncBulk(raw, kIn, reply, sizeof reply) == 1 &&
              reply[0] == 0x44;
     }},
    {"URBs reaped with a blocking reap",
     [](UsbSession&, const DeviceFile& raw) {
       std::uint8_t packet[2] = {kEcho, 0x55};
       std::uint8_t reply[64] = {};
       usbdevfs_urb out = BulkUrb(kOut, packet, sizeof packet), in = BulkUrb(kIn, reply, sizeof reply);
       void* first = nullptr;
       void* second = nullptr;
       return raw.Request(USBDEVFS_SUBMITURB, &out) == 0 && raw.Request(USBDEVFS_SUBMITURB, &in) == 0 &&
              raw.Request(USBDEVFS_REAPURB, &first) == 0 && raw.Request(USBDEVFS_REAPURB, &second) == 0 &&
              first == &out && second == &in && in.actual_length == 1 && reply[0] == 0x55;
     }},
    {"a device file opened, asked its capabilities, released and closed",
     [](UsbSession&, const DeviceFile&) {
       DeviceFile file;
       std::uint32_t capabilities = 0;
       unsigned interface = 0;
       return file.IsOpen() && file.Request(USBDEVFS_GET_CAPABILITIES, &capabilities) == 0 &&
              file.Request(USBDEVFS_RELEASEINTERFACE, &interface) == 0;
     }},
};

// A request's argument and what was resolved from it (the URB, its buffer) are umockdev objects
// holding copies of the program's memory. Kept past the answer, they would make an emulator
// that runs for days ever larger: each exchange more than a kilobyte.
TEST_F(UsbdevfsNode, AnsweredRequestsLeaveNothingBehind) {
  {
    // Sanitizers take malloc over, and the C library's statistics then see nothing.
    constexpr std::size_t kProbe = 16 * 1024;  // below the size malloc maps on its own
    const std::size_t before = HeapInUse();
    void* volatile block = std::malloc(kProbe);
    const bool counted = HeapInUse() >= before + kProbe;
    std::free(block);
    if (!counted) GTEST_SKIP() << "mallinfo2 does not see this process's allocations";
  }
  UsbSession usb;
  ASSERT_TRUE(usb.Open());
  DeviceFile raw;
  ASSERT_TRUE(raw.IsOpen());
  constexpr int kRepeats = 200;
  // Far less than a request's objects; more than the allocator's own ups and downs.
  constexpr long kAllowedPerRound = 64;
  for (const Round& round : kRounds) {
    SCOPED_TRACE(round.name);
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(round.run(usb, raw));  // what stays: caches, a connection's state
    TestEmulator().controller().ClearLog();  // the chip's logs keep what it received, by design
    const std::size_t before = SettledHeapInUse();
    for (int i = 0; i < kRepeats; ++i) ASSERT_TRUE(round.run(usb, raw)) << "round " << i;
    TestEmulator().controller().ClearLog();
    const long grown = GrowthOnceSettled(before, kRepeats * kAllowedPerRound);
    EXPECT_LT(grown, kRepeats * kAllowedPerRound) << grown / kRepeats << " bytes per round";
  }
}

}  // namespace
