// The exchange lock of the shipped DLL on Windows: the named mutex other programs meet on is
// held from a command's packet to its reply, a mutex another program keeps fails the command
// with "Error code = 170", and threads of one host take turns without mixing replies.
#include <windows.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/windows/qmusb_dll_fixture.h"
#include "tests/windows/support/controller_mutex_probe.h"

namespace qm520win {
namespace {

TEST_F(QmUsbDllTest, ProgramsLockIsHeldFromPacketToReply) {
  std::vector<bool> heldAtRequest;
  driver().OnRequest([&](const DriverCall&) { heldAtRequest.push_back(ControllerMutexHeldElsewhere()); });

  int16_t info[8] = {};
  ASSERT_EQ(qm().qmQuery(info), QMUSB_OK);

  EXPECT_EQ(heldAtRequest, (std::vector<bool>{true, true}));
  EXPECT_FALSE(ControllerMutexHeldElsewhere());
}

TEST_F(QmUsbDllTest, ControllerKeptByAnotherProgramFailsTheCommandWithErrorCode170) {
  {
    // Another program's exchange on the same controller, for longer than the DLL waits.
    const ControllerMutexKeptElsewhere other;
    EXPECT_EQ(qm().qmReset(), QMUSB_FAILED);
  }
  ExpectOneLibraryBox("Error code = 170");
  EXPECT_TRUE(driver().Calls().empty());
}

TEST_F(QmUsbDllTest, AMutexWhoseOwnerDiedIsTakenOverNotWaitedFor) {
  // A thread that ends holding the mutex, as a killed program's would: Windows hands it to the
  // next waiter as abandoned, and the call goes ahead at once instead of failing as busy.
  std::thread dying([] { CreateMutexA(nullptr, TRUE, kControllerMutexName); });
  dying.join();
  int16_t echo = 0;
  EXPECT_EQ(qm().qmEcho(0x5A, &echo), QMUSB_OK);
  EXPECT_EQ(echo, 0x5A);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_FALSE(ControllerMutexHeldElsewhere()) << "the taken-over mutex is let go after the call";
}

TEST_F(QmUsbDllTest, ThreadsOfOneHostTakeTurnsAndGetTheirOwnReplies) {
  constexpr int kRounds = 40;
  // Each request gives the other thread time to slip in between a packet and its reply.
  driver().OnRequest([](const DriverCall&) { Sleep(1); });
  std::atomic<int> wrong{0}, failed{0};
  auto echoes = [&](int16_t value) {
    BoxWatcher boxes;  // a box on this thread is answered, not left waiting
    for (int i = 0; i < kRounds; ++i) {
      int16_t echo = 0;
      if (qm().qmEcho(value, &echo) != QMUSB_OK) ++failed;
      else if (echo != value) ++wrong;
    }
  };
  std::thread first(echoes, int16_t{0x21});
  std::thread second(echoes, int16_t{0x42});
  first.join();
  second.join();

  EXPECT_EQ(failed.load(), 0);
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(driver().Requests().size(), 4u * kRounds);
  EXPECT_EQ(driver().OpenLinks(), 0);
}

}  // namespace
}  // namespace qm520win
