// The passes and the reply mark: a controller whose last exchange may have left a reply waiting
// (a new mark file, a caller that gave up on its reply) gets its reply pipes drained before the
// next exchange that reads them. The passes send control requests alone, so they drain nothing
// and leave the mark set: the library's next command drains and gets its own reply.
#include <cstdlib>
#include <filesystem>

#include "qmusb/qmusb.h"
#include "tests/transfer/transfer_fixture.h"
#include "updater/transfer/device_requests.h"
#include "updater/transfer/driver_link.h"
#include "updater/transfer/helper_identity.h"

namespace {

// Removes the controllers' mark files, as a machine that never ran a program on them has none.
void ForgetMarks() {
  const char* bus = std::getenv("UMOCKDEV_DIR");
  ASSERT_NE(bus, nullptr);
  for (const auto& entry : std::filesystem::directory_iterator(bus)) {
    if (entry.path().extension() == ".mark") std::filesystem::remove(entry.path());
  }
}

class PassesAndMark : public TransferTest {};

TEST_F(PassesAndMark, AnUpdateOnANewMarkFileReadsNoReplyPipe) {
  ForgetMarks();
  folder.Write(kHelperFirmwareFile, kHelperHex);
  folder.Write(kImageFile, qm520emu::MakeControllerImage({0x04B4, 0x8613, 1, 2, 300}));
  HelperBlockQuery blocks(nullptr);
  RunUpdateSequence(view, folder.Prefix(), EepromWriteOrder::MarkerLast, {true, &blocks});
  ASSERT_EQ(view.LastStatus(), "Device Verified...");
  EXPECT_EQ(controller().TransferCount(), controller().Controls().size())
      << "the update made bulk transfers (the reply pipes drained)";
}

// Each exchange of control requests alone as the passes make them: the helper's identity
// request (which the controller firmware stalls) within the sequence's hold and a pass's link.
void ControlRequestsAlone() {
  const SequenceHold hold;
  ASSERT_TRUE(hold.Held());
  DriverLink link;
  ASSERT_TRUE(link.Open());
  BYTE answer[kHelperIdentityLength] = {};
  DWORD received = 0;
  EXPECT_FALSE(SendHelperIdentityRequest(answer, sizeof answer, &received));
}

TEST_F(PassesAndMark, AReplyLeftWaitingOutlastsExchangesOfControlRequestsAlone) {
  controller().SetEeprom(qm520emu::MakeControllerImage({0x04B4, 0x8613, 1, 1, 256}));
  controller().PowerCycle();
  std::int16_t echo = -1;
  ASSERT_EQ(qmEcho(0x40, &echo), QMUSB_OK);  // the mark file made, and clear
  controller().ArmFault(qm520emu::Fault::LateReply, qm520emu::FaultTarget::BulkIn, 1);
  EXPECT_EQ(qmEcho(0x41, &echo), QMUSB_FAILED);
  ClearRecordedBoxes();
  // The late reply waits on the read pipe; two such exchanges in turn leave it for the next
  // command that reads, which drops it and gets its own.
  ControlRequestsAlone();
  ControlRequestsAlone();
  EXPECT_EQ(qmEcho(0x42, &echo), QMUSB_OK);
  EXPECT_EQ(echo, 0x42);
  EXPECT_EQ(qmEcho(0x43, &echo), QMUSB_OK);
  EXPECT_EQ(echo, 0x43);
}

}  // namespace
