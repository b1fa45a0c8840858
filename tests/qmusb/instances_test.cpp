// Choosing among many attached controllers: the instance character names the N-th one, from
// '0' to 'p'. Runs with its own emulator of 65 controllers.
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "emulator/emulator.h"
#include "platform/ui/core/afx_core.h"
#include "qmusb/qmusb.h"

namespace {

constexpr int kControllers = 65;
// Never destroyed: the library's libusb context outlives main and still uses the testbed.
qm520emu::Emulator* g_emulator = nullptr;
int g_boxes = 0;

qm520emu::Controller& Chip(int index) { return g_emulator->controller(index); }

class Instances : public testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < kControllers; ++i) Chip(i).ClearLog();
    g_boxes = 0;
  }
  static std::set<int> ControllersThatReceived() {
    std::set<int> reached;
    for (int i = 0; i < kControllers; ++i) {
      if (!Chip(i).BulkOut().empty()) reached.insert(i);
    }
    return reached;
  }
};

TEST_F(Instances, EachAddressesItsOwnController) {
  for (const int instance : {0, 3, 9, 10, 64}) {
    ASSERT_EQ(qmDevice(static_cast<std::int16_t>(instance)), QMUSB_OK) << instance;
    ASSERT_EQ(qmReset(), QMUSB_OK) << instance;
  }
  EXPECT_EQ(ControllersThatReceived(), (std::set<int>{0, 3, 9, 10, 64}));
  EXPECT_EQ(g_boxes, 0);
}

TEST_F(Instances, RefusedChoiceKeepsTheCurrentController) {
  ASSERT_EQ(qmDevice(3), QMUSB_OK);
  EXPECT_EQ(qmDevice(65), QMUSB_REFUSED);
  EXPECT_EQ(qmReset(), QMUSB_OK);
  EXPECT_EQ(ControllersThatReceived(), std::set<int>{3});
}

// The instance is taken modulo 256: a negative one whose low byte is 0 to 64 is that controller.
TEST_F(Instances, NegativeInstancesWrapAroundModulo256) {
  for (const auto& [instance, controller] : {std::pair<std::int16_t, int>{-256, 0}, {-255, 1},
                                             {-193, 63}, {-192, 64}, {-512, 0}}) {
    SetUp();
    ASSERT_EQ(qmDevice(instance), QMUSB_OK) << instance;
    ASSERT_EQ(qmReset(), QMUSB_OK) << instance;
    EXPECT_EQ(ControllersThatReceived(), std::set<int>{controller}) << instance;
  }
  EXPECT_EQ(g_boxes, 0);
}

TEST_F(Instances, NegativeInstancesNameNoController) {
  for (const std::int16_t instance : {-1, -47, -48}) {
    EXPECT_EQ(qmDevice(instance), QMUSB_NO_SUCH_CONTROLLER) << instance;
    EXPECT_EQ(qmReset(), QMUSB_FAILED) << instance;
  }
  EXPECT_TRUE(ControllersThatReceived().empty());
  EXPECT_EQ(g_boxes, 3) << "one open failure per command";
}

}  // namespace

int main(int argc, char** argv) {
  g_emulator = new qm520emu::Emulator(kControllers);
  AfxSetMessageBoxHook([](const MessageBoxRequest&) {
    ++g_boxes;
    return IDOK;
  });
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  AfxSetMessageBoxHook(nullptr);
  return result;
}
