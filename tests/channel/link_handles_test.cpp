// Link handles as Win32 callers share them between threads: a handle closed while another
// thread's request runs on it stays usable to that request, and goes when the request ends.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "channel/driver_channel.h"
#include "platform/ezusb/ezusb_link.h"
#include "platform/ezusb/link_handles.h"

namespace {

// What the test and its device share: whether a transfer runs, whether the device was
// destroyed, and whether that happened in the middle of a transfer.
struct Witness {
  std::mutex mutex;
  std::condition_variable changed;
  bool inTransfer = false;
  bool mayFinish = false;
  bool destroyed = false;
  bool destroyedMidTransfer = false;
};

// A device whose bulk transfers wait, inside the transfer, until the test lets them finish.
class HeldDevice final : public ezusb::Device {
 public:
  explicit HeldDevice(Witness& witness) : witness_(witness) {}
  ~HeldDevice() override {
    std::lock_guard lock(witness_.mutex);
    witness_.destroyedMidTransfer = witness_.inTransfer;
    witness_.destroyed = true;
    witness_.changed.notify_all();
  }
  usb::Status Control(const usb::SetupPacket&, std::uint8_t*, std::uint16_t, std::size_t& transferred) override {
    transferred = 0;
    return usb::Status::Ok;
  }
  usb::Status Bulk(std::size_t, ezusb::Direction, std::uint8_t* data, std::size_t length,
                   std::size_t& transferred) override {
    std::unique_lock lock(witness_.mutex);
    witness_.inTransfer = true;
    witness_.changed.notify_all();
    // Bounded, so that a close that waits for the request cannot hang the test.
    witness_.changed.wait_for(lock, std::chrono::seconds(20), [&] { return witness_.mayFinish; });
    witness_.inTransfer = false;
    for (std::size_t i = 0; i < length; ++i) data[i] = static_cast<std::uint8_t>(0x40 + i);
    transferred = length;
    lastLength_ = length;  // touches the device after the wait
    return usb::Status::Ok;
  }

 private:
  Witness& witness_;
  std::size_t lastLength_ = 0;
};

TEST(LinkHandles, AHandleClosedDuringAnotherThreadsRequestGoesWhenTheRequestEnds) {
  Witness witness;
  HANDLE handle = ezusb::AdoptLinkHandle(std::make_unique<ezusb::Link>(
      std::make_unique<ezusb::ExchangeHold>(std::make_unique<HeldDevice>(witness))));
  ASSERT_TRUE(ezusb::IsLinkHandle(handle));

  auto request = std::async(std::launch::async, [&] {
    BulkPipe read{kReadPipe};
    std::uint8_t reply[2] = {};
    DWORD returned = 0;
    DWORD error = ERROR_GEN_FAILURE;
    const bool known = ezusb::RequestOnLinkHandle(handle, IOCTL_EZUSB_BULK_READ, &read, sizeof read, reply,
                                                  sizeof reply, &returned, error);
    return known && error == ERROR_SUCCESS && returned == 2 && reply[0] == 0x40 && reply[1] == 0x41;
  });
  {
    std::unique_lock lock(witness.mutex);
    ASSERT_TRUE(witness.changed.wait_for(lock, std::chrono::seconds(20), [&] { return witness.inTransfer; }));
  }

  // Windows ends the handle at once and the object with the last request on it.
  EXPECT_TRUE(ezusb::CloseLinkHandle(handle));
  EXPECT_FALSE(ezusb::IsLinkHandle(handle));
  EXPECT_FALSE(ezusb::CloseLinkHandle(handle)) << "a handle closes once";
  DWORD error = ERROR_SUCCESS;
  EXPECT_FALSE(ezusb::RequestOnLinkHandle(handle, IOCTL_EZUSB_BULK_READ, nullptr, 0, nullptr, 0, nullptr, error));
  EXPECT_EQ(error, ERROR_INVALID_HANDLE);
  {
    std::lock_guard lock(witness.mutex);
    witness.mayFinish = true;
    witness.changed.notify_all();
  }
  EXPECT_TRUE(request.get()) << "the request that was running finished with its own reply";
  std::lock_guard lock(witness.mutex);
  EXPECT_TRUE(witness.destroyed) << "the link went with the end of its last request";
  EXPECT_FALSE(witness.destroyedMidTransfer) << "the close freed the link under a running request";
}

}  // namespace
