// The transport on the emulated controller: packets as the controller receives them, replies,
// and the failure messages of each routine.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <ostream>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "channel/exchange_lock.h"
#include "platform/usb/usb_device.h"
#include "qmusb/transport.h"
#include "tests/support/emulated_test_env.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using qm520emu::Fault;
using qm520emu::FaultTarget;

// Compared as a whole string, so the two spaces between the sentences count.
constexpr char kOpenFailed[] =
    "Failed to open the USB driver.  Please check the USB connection status.";

class Transport : public testing::Test {
 protected:
  void SetUp() override {
    // A freshly booted controller: replies that an earlier test sent for and never read are
    // gone with it (the reply pipe keeps them in order, as the chip's buffers do).
    if (Chip().Plugged()) Chip().PowerCycle();
    else Chip().Replug();
    // A fault that an earlier test armed and never triggered must not hit this one, and the checks
    // on BulkOut and TransferCount need a log that starts empty.
    Chip().ClearFaults();
    Chip().ClearLog();
    // The link name is global and one test below changes its instance digit to '1'; without this
    // reset the tests after it would look for a controller that is not there.
    g_szLinkName[kLinkInstanceIndex] = '0';
    ClearRecordedBoxes();
  }
  static qm520emu::Controller& Chip() { return TestEmulator().controller(0); }
  // The data of the last packet only. With nothing sent it is empty, so a comparison fails instead
  // of calling back() on an empty vector.
  static Bytes Received() {
    const auto out = Chip().BulkOut();
    return out.empty() ? Bytes{} : out.back().data;
  }
};

struct SendCase {
  BYTE code;
  std::int32_t value;
  int length;
  Bytes received;
};

void PrintTo(const SendCase& c, std::ostream* out) {
  *out << "code " << int{c.code} << " value " << c.value << " length " << c.length;
}

class SentCommands : public Transport, public testing::WithParamInterface<SendCase> {};

TEST_P(SentCommands, ReachTheWritePipeAsBuilt) {
  EXPECT_EQ(SendCommand(GetParam().code, GetParam().value, GetParam().length), 1);
  const auto out = Chip().BulkOut();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].endpoint, 0x02) << "pipe 0";
  EXPECT_EQ(out[0].data, GetParam().received);
  EXPECT_TRUE(RecordedBoxes().empty());
}

// The length picks the layout for the value: 2 sends only its low byte (0x1234 gives 0x34), 3
// sends the high byte first (0x12, 0x34), and 9 sends four bytes low byte first and fills the
// other four with zeros.
INSTANTIATE_TEST_SUITE_P(
    Transport, SentCommands,
    testing::Values(SendCase{0x06, 0x1234, 1, {0x06}},
                    SendCase{0x01, 0x1234, 2, {0x01, 0x34}},
                    SendCase{0x01, 0x1234, 3, {0x01, 0x12, 0x34}},
                    SendCase{0x04, 0x12345678, 9, {0x04, 0x78, 0x56, 0x34, 0x12, 0, 0, 0, 0}}));

TEST_F(Transport, SendDataSendsTheLowBytesOfEightValues) {
  // The high bytes differ from the low ones, so a wrong pick shows; -1 must arrive as 0xFF. The
  // length 9 is the code plus eight values.
  const std::int16_t values[8] = {0x0110, 0x0220, 0x0330, 0x0440, -1, 0x0660, 0x0770, 0x0880};
  EXPECT_EQ(SendData(0x03, values, 9), 1);
  EXPECT_EQ(Received(), (Bytes{0x03, 0x10, 0x20, 0x30, 0x40, 0xFF, 0x60, 0x70, 0x80}));
}

TEST_F(Transport, ReadReplyReadsTheReadPipe) {
  ExchangeLock exchange(g_szLinkName);  // a packet and its reply are one exchange
  ASSERT_EQ(SendCommand(0x05, 0, 1), 1);
  // Two bytes more than the read asks for: they must still be 0 afterwards, which shows that the
  // read stays within its 8 bytes.
  BYTE reply[10] = {};
  EXPECT_EQ(ReadReply(reply, 8), 1);
  const auto info = Chip().InfoBlock();
  EXPECT_EQ(Bytes(reply, reply + 8), Bytes(info.begin(), info.end()));
  EXPECT_EQ(reply[8], 0);
  EXPECT_EQ(reply[9], 0);
}

TEST_F(Transport, AbsentControllerShowsTheOpenFailureOnceAndIssuesNothing) {
  // Only one controller is emulated, so instance 1 finds none.
  g_szLinkName[kLinkInstanceIndex] = '1';
  EXPECT_EQ(SendCommand(0x06, 0, 1), 0);
  EXPECT_EQ(g_hDriver, nullptr);
  // A marker value: the failed read must leave the caller's buffer as it was.
  BYTE reply = 0x77;
  EXPECT_EQ(ReadReply(&reply, 1), 0);
  EXPECT_EQ(reply, 0x77);
  // Two texts for two calls: the failed open leaves no handle, so ReadReply tries to open again
  // and shows its own box.
  EXPECT_EQ(RecordedTexts(), (std::vector<std::string>{kOpenFailed, kOpenFailed}));
  EXPECT_EQ(Chip().TransferCount(), 0u);
}

TEST_F(Transport, FailedTransfersShowTheirErrorCode) {
  Chip().ArmFault(Fault::Stall, FaultTarget::BulkOut);
  EXPECT_EQ(SendCommand(0x06, 0, 1), 0);
  // Armed only after the send has failed, so each call meets its own fault: the stall shows as 31,
  // the timeout as 121.
  Chip().ArmFault(Fault::Timeout, FaultTarget::BulkIn);
  BYTE reply = 0;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ReadReply(&reply, 1), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(RecordedTexts(), (std::vector<std::string>{"Error code = 31", "Error code = 121"}));
}

}  // namespace

namespace {

// Whether another program could take the controller's lock now: a lock on an open file of the
// node's own, as another program's would be.
bool AnotherProgramCouldLock() {
  const auto controllers = usb::ListControllers();
  if (controllers.empty()) return false;
  const int fd = open(controllers[0].NodePath().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  const bool locked = flock(fd, LOCK_EX | LOCK_NB) == 0;
  close(fd);
  return locked;
}

// Whether another thread of this program gets the controller (within its timeout).
bool AnotherThreadGetsIt() {
  std::atomic<bool> held{false};
  std::thread other([&] {
    ExchangeLock lock(g_szLinkName);
    held = lock.Held();
  });
  other.join();
  return held;
}

}  // namespace

// A pass within an update opens and closes an exchange of its own inside the update's: its end
// must not end the outer one, or another caller's command would come in between.
TEST_F(Transport, ANestedExchangeThatEndsKeepsTheOuterOnesTurn) {
  {
    ExchangeLock outer(g_szLinkName);
    ASSERT_TRUE(outer.Held());
    ASSERT_FALSE(AnotherProgramCouldLock());
    for (int round = 0; round < 2; ++round) {
      ExchangeLock nested(g_szLinkName);
      ASSERT_TRUE(nested.Held());
      if (round == 1) nested.Release();  // let go early, as a pass's link does when it closes
    }
    EXPECT_TRUE(outer.Held());
    EXPECT_FALSE(AnotherProgramCouldLock()) << "the nested exchange let go of the programs' lock";
    EXPECT_FALSE(AnotherThreadGetsIt()) << "the nested exchange gave up this program's turn";
  }
  // Once the outer exchange ends, both get it (the checks above can tell).
  EXPECT_TRUE(AnotherThreadGetsIt());
  EXPECT_TRUE(AnotherProgramCouldLock());
}
