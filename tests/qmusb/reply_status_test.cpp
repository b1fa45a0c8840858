/*
 * Checks how a status byte is judged and how oversized packets are turned away, calling the
 * functions beneath the exports directly and setting up no controller. A hook stores each message
 * box in the fixture and answers OK, so no test waits for a user and the texts can be compared
 * afterwards.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/core/afx_core.h"
#include "qmusb/transport.h"

namespace {

class ReplyStatus : public testing::Test {
 protected:
  void SetUp() override {
    AfxSetMessageBoxHook([this](const MessageBoxRequest& box) {
      boxes_.push_back(box);
      return IDOK;
    });
  }
  // The hook holds a pointer to this fixture and must be gone before the fixture is destroyed.
  void TearDown() override { AfxSetMessageBoxHook(nullptr); }
  std::vector<MessageBoxRequest> boxes_;
};

TEST_F(ReplyStatus, FaultIsMinusOneAfterItsMessage) {
  EXPECT_EQ(CheckReplyStatus(0x0D), -1);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, "Error!!! The board doesn't work correctly!");
  EXPECT_EQ(boxes_[0].type & MB_ICONMASK, MB_ICONEXCLAMATION);
  EXPECT_EQ(boxes_[0].type & MB_TYPEMASK, MB_OK);
}

TEST_F(ReplyStatus, UnsupportedIsMinusTwoAfterItsMessage) {
  EXPECT_EQ(CheckReplyStatus(0x11), -2);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text,
            "Invalid!!! The current board doesn't support this function.  Please check the manual.");
}

TEST_F(ReplyStatus, EveryOtherByteIsSuccessWithoutAMessage) {
  // An int counter, because a BYTE would wrap from 0xFF to 0 and the loop would not end.
  for (int status = 0; status <= 0xFF; ++status) {
    if (status == 0x0D || status == 0x11) continue;
    EXPECT_EQ(CheckReplyStatus(static_cast<BYTE>(status)), 1) << status;
  }
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(ReplyStatus, PacketLongerThanItsBufferFailsBeforeAnyLinkIsOpened) {
  // Cleared first, so that a null handle at the end means something.
  g_hDriver = nullptr;
  EXPECT_EQ(SendCommand(0x01, 0, 65), 0);
  EXPECT_EQ(SendData(0x03, nullptr, 200), 0);
  ASSERT_EQ(boxes_.size(), 2u);
  EXPECT_EQ(boxes_[0].text, "Error code = 87");
  EXPECT_EQ(boxes_[1].text, "Error code = 87");
  EXPECT_EQ(g_hDriver, nullptr) << "no open was attempted";
}

}  // namespace
