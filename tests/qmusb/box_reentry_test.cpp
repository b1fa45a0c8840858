// A call made while one of the library's own boxes is shown, as a program's timer or window
// handler makes one inside the box's message loop, on the same thread or another: the library
// has let go of the controller before the box, so the inner call is served at once. With no
// controller it gets the open-failure box, not "Error code = 170" after the whole timeout; with
// the controller attached it succeeds with its own reply.
//
// This binary runs with a long transfer timeout (CMakeLists.txt), so that an inner call that
// waited for the outer one's turn would take far longer than one that did not.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/core/afx_core.h"
#include "qmusb/qmusb.h"
#include "tests/qmusb/library_test_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;
using Texts = std::vector<std::string>;

constexpr char kOpenFailed[] = "Failed to open the USB driver.  Please check the USB connection status.";
constexpr char kBoardFault[] = "Error!!! The board doesn't work correctly!";
constexpr char kUnplugged[] = "Error code = 1167";
constexpr char kStalled[] = "Error code = 31";
constexpr std::int16_t kOuterValue = 0x3C;
constexpr std::int16_t kInnerValue = 0x5A;

// What makes the outer call show a box, that box, and whether the controller is there for the
// inner call.
struct Situation {
  const char* name;
  std::function<void(qm520emu::Controller&)> arrange;
  const char* outerBox;
  bool controllerThere;
};

void PrintTo(const Situation& situation, std::ostream* out) { *out << situation.name; }

enum class InnerThread { Same, Other };

void PrintTo(InnerThread thread, std::ostream* out) {
  *out << (thread == InnerThread::Same ? "the same thread" : "another thread");
}

struct InnerCall {
  std::int16_t result = -1;
  std::int16_t echo = -1;
  Clock::duration took{};
};

class BoxReentry : public FirstControllerTest,
                   public testing::WithParamInterface<std::tuple<Situation, InnerThread>> {
 protected:
  void SetUp() override {
    FirstControllerTest::SetUp();
    const char* timeout = std::getenv("QM520_USB_TIMEOUT_MS");
    timeout_ = std::chrono::milliseconds(timeout ? std::atoi(timeout) : 0);
    ASSERT_GE(timeout_, std::chrono::seconds(10)) << "this test needs the long timeout of its CMakeLists.txt";
    previous_ = AfxSetMessageBoxHook([this](const MessageBoxRequest& box) { return Answer(box); });
  }
  void TearDown() override { AfxSetMessageBoxHook(previous_); }

  // Records every box; inside the first one, makes the inner call.
  int Answer(const MessageBoxRequest& box) {
    bool outer = false;
    {
      std::lock_guard lock(mutex_);
      boxes_.push_back(box.text);
      outer = boxes_.size() == 1;
    }
    if (outer) {
      if (std::get<1>(GetParam()) == InnerThread::Same) {
        CallInner();
      } else {
        std::thread other([this] { CallInner(); });
        other.join();
      }
    }
    return IDOK;
  }

  void CallInner() {
    const auto start = Clock::now();
    inner_.result = qmEcho(kInnerValue, &inner_.echo);
    inner_.took = Clock::now() - start;
  }

  Texts Boxes() {
    std::lock_guard lock(mutex_);
    return boxes_;
  }

  std::chrono::milliseconds timeout_{};
  MessageBoxHandler previous_;
  std::mutex mutex_;
  Texts boxes_;
  InnerCall inner_;
};

TEST_P(BoxReentry, AnInnerCallIsServedAtOnce) {
  const Situation& situation = std::get<0>(GetParam());
  situation.arrange(Chip());
  std::int16_t echo = -1;
  EXPECT_EQ(qmEcho(kOuterValue, &echo), QMUSB_FAILED);

  const Texts boxes = Boxes();
  ASSERT_GE(boxes.size(), 1u) << "the outer call showed no box";
  EXPECT_EQ(boxes.front(), situation.outerBox);
  if (situation.controllerThere) {
    EXPECT_EQ(inner_.result, QMUSB_OK);
    EXPECT_EQ(inner_.echo, kInnerValue) << "the inner call got another reply";
    EXPECT_EQ(boxes.size(), 1u) << "the inner call showed a box: " << boxes.back();
  } else {
    EXPECT_EQ(inner_.result, QMUSB_FAILED);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1], kOpenFailed);
  }
  // Waiting for the outer call's turn would have taken the whole timeout.
  EXPECT_LT(inner_.took, timeout_ / 2);
}

const Situation kSituations[] = {
    {"NoSuchInstance", [](qm520emu::Controller&) { ASSERT_EQ(qmDevice(1), QMUSB_NO_SUCH_CONTROLLER); },
     kOpenFailed, false},
    {"Unplugged", [](qm520emu::Controller& chip) { chip.Unplug(); }, kOpenFailed, false},
    // The packet goes; the controller is gone before its reply.
    {"UnpluggedDuringTheCall", [](qm520emu::Controller& chip) { chip.UnplugAfter(1); }, kUnplugged, false},
    {"FaultReply", [](qm520emu::Controller& chip) {
       chip.ArmFault(qm520emu::Fault::Status0D, qm520emu::FaultTarget::BulkIn, 1);
     }, kBoardFault, true},
    // The outer call's reply is still owed: the inner call must not take it for its own.
    {"StalledRead", [](qm520emu::Controller& chip) {
       chip.ArmFault(qm520emu::Fault::Stall, qm520emu::FaultTarget::BulkIn, 1);
     }, kStalled, true},
    {"StalledPacket", [](qm520emu::Controller& chip) {
       chip.ArmFault(qm520emu::Fault::Stall, qm520emu::FaultTarget::BulkOut, 1);
     }, kStalled, true},
};

INSTANTIATE_TEST_SUITE_P(
    Library, BoxReentry,
    testing::Combine(testing::ValuesIn(kSituations), testing::Values(InnerThread::Same, InnerThread::Other)),
    [](const testing::TestParamInfo<BoxReentry::ParamType>& info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) == InnerThread::Same ? "_SameThread" : "_OtherThread");
    });

}  // namespace
