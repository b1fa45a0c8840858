// Callers at once: threads of one program each echo their own values on one emulated
// controller and always get their own reply; a controller kept by another program fails a
// call with "Error code = 170" in bounded time instead of waiting forever.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "qmusb/qmusb.h"
#include "tests/qmusb/library_test_fixture.h"
#include "tests/support/emulated_test_env.h"
#include "tests/support/other_program_lock.h"

namespace {

// Thread t's i-th value: the high nibble names the thread. The two status bytes are no echoes.
std::int16_t ValueOf(int t, int i) {
  int value = t << 4 | (i & 0x0F);
  if (value == 0x0D || value == 0x11) value ^= 0x02;
  return static_cast<std::int16_t>(value);
}

using Texts = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

class Callers : public FirstControllerTest {};

TEST_F(Callers, EightThreadsEachGetTheirOwnReplies) {
  constexpr int kThreads = 8, kCalls = 150;
  std::atomic<int> failed{0}, mixed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kCalls; ++i) {
        const std::int16_t value = ValueOf(t, i);
        std::int16_t echo = -1;
        if (qmEcho(value, &echo) != QMUSB_OK) ++failed;
        else if (echo != value) ++mixed;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(mixed, 0);
  EXPECT_EQ(RecordedTexts(), Texts{});
  EXPECT_EQ(Chip().BulkOut().size(), static_cast<std::size_t>(kThreads * kCalls));
}

TEST_F(Callers, ThreadsChoosingControllersNeverSplitAnotherThreadsExchange) {
  // One thread keeps choosing controllers while others echo: a command goes to the controller
  // chosen when it started, whole, or fails as a missing controller does.
  std::atomic<bool> done{false};
  std::atomic<int> mixed{0};
  std::thread chooser([&] {
    while (!done) {
      qmDevice(1);
      qmDevice(0);
    }
  });
  std::vector<std::thread> echoers;
  for (int t = 0; t < 4; ++t) {
    echoers.emplace_back([&, t] {
      for (int i = 0; i < 60; ++i) {
        const std::int16_t value = ValueOf(t + 4, i);
        std::int16_t echo = -1;
        if (qmEcho(value, &echo) == QMUSB_OK && echo != value) ++mixed;
      }
    });
  }
  for (auto& echoer : echoers) echoer.join();
  done = true;
  chooser.join();
  EXPECT_EQ(mixed, 0);
  for (const auto& text : RecordedTexts()) {
    EXPECT_EQ(text, "Failed to open the USB driver.  Please check the USB connection status.");
  }
  qmDevice(0);
}

TEST_F(Callers, AControllerKeptByAnotherProgramIsBusy) {
  OtherProgramLock other;
  ASSERT_TRUE(other.TryTake());
  std::int16_t info[8] = {};
  const auto start = Clock::now();
  EXPECT_EQ(qmQuery(info), QMUSB_FAILED);
  const auto waited = Clock::now() - start;
  // The test's transfer timeout is 400 ms: the call waits that long, not forever.
  EXPECT_GE(waited, std::chrono::milliseconds(350));
  EXPECT_LT(waited, std::chrono::seconds(5));
  EXPECT_EQ(qmDevice(0), QMUSB_FAILED);
  EXPECT_EQ(RecordedTexts(), (Texts{"Error code = 170", "Error code = 170"}));
  EXPECT_EQ(Chip().TransferCount(), 0u) << "nothing reached the controller";

  other.Release();
  ClearRecordedBoxes();
  EXPECT_EQ(qmQuery(info), QMUSB_OK);
  EXPECT_EQ(qmDevice(0), QMUSB_OK);
  EXPECT_EQ(RecordedTexts(), Texts{});
}

TEST_F(Callers, ACallWaitsWhileAnotherProgramsExchangeEnds) {
  OtherProgramLock other;
  ASSERT_TRUE(other.TryTake());
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    other.Release();
  });
  std::int16_t echo = -1;
  EXPECT_EQ(qmEcho(0x33, &echo), QMUSB_OK);
  EXPECT_EQ(echo, 0x33);
  releaser.join();
  EXPECT_EQ(RecordedTexts(), Texts{});
}

// ---- a reply that comes after its command gave up ----

struct LateCase {
  const char* name;
  std::function<std::int16_t()> late;  // fails on the late reply
};

void PrintTo(const LateCase& c, std::ostream* out) { *out << c.name; }

class LateReplies : public Callers, public testing::WithParamInterface<LateCase> {};

TEST_P(LateReplies, AreNeverTakenForTheNextCommandsReply) {
  Chip().ArmFault(qm520emu::Fault::LateReply, qm520emu::FaultTarget::BulkIn);
  EXPECT_EQ(GetParam().late(), QMUSB_FAILED);
  EXPECT_EQ(RecordedTexts(), Texts{"Error code = 121"});
  ClearRecordedBoxes();
  // The late reply waits on the read pipe now; the next command must get its own.
  std::int16_t echo = -1;
  EXPECT_EQ(qmEcho(0x42, &echo), QMUSB_OK);
  EXPECT_EQ(echo, 0x42);
  EXPECT_EQ(RecordedTexts(), Texts{});
}

INSTANTIATE_TEST_SUITE_P(
    Callers, LateReplies,
    testing::Values(LateCase{"EchoAfterEcho", [] { std::int16_t e; return qmEcho(0x41, &e); }},
                    LateCase{"EchoAfterQuery", [] { std::int16_t i[8]; return qmQuery(i); }},
                    LateCase{"EchoAfterWrite", [] {
                               const std::int16_t v[8] = {1, 2, 3, 4, 5, 6, 7, 8};
                               return qmWrEeprom(v);
                             }}),
    [](const testing::TestParamInfo<LateCase>& info) { return std::string(info.param.name); });

}  // namespace
