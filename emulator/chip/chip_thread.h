// The thread that owns one emulated chip's core: it runs the chip in slices paced to the wall
// clock, never ahead of it, and sleeps while the chip is quiet (its code in an idle loop, no
// timer, no bus at work) until a host event wakes it, so that idle chips cost no CPU. While the
// host waits on the chip for an answer with a deadline (`hostWaits`), a quiet chip keeps its
// slices going, so that afterSlice sees the code's silence and the deadline.
//
// While a host transfer waits on the code's answer (`answerAwaited`), the chip may run up to
// kLead ahead of the wall clock, in short pieces, until the answer is there: a real chip answers
// in the microseconds its code takes, where slices paced to the wall clock would hold every
// answer until the slice's end. The lead is bounded and never accumulates (the chip's time only
// goes on from where it is), so a run of requests never ends sooner than on a real chip by
// more than kLead.
//
// Everyone who touches the chip holds `mutex` (the controller's); the thread holds it while a
// slice runs and after it, when it hands the slice's results on (afterSlice).
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "emulator/chip/fx2_chip.h"

namespace qm520emu::chip {

class ChipThread {
 public:
  // How far ahead of the wall clock the chip may run while an answer is awaited.
  static constexpr std::chrono::microseconds kLead{500};

  ChipThread(std::recursive_mutex& mutex, Fx2Chip& chip, std::function<void()> afterSlice,
             std::function<bool()> hostWaits = {}, std::function<bool()> answerAwaited = {});
  ~ChipThread();
  ChipThread(const ChipThread&) = delete;
  ChipThread& operator=(const ChipThread&) = delete;

  // With the mutex held. Whether the CPU runs (CPUCS.8051RES 0) or only time passes.
  void SetCpuRunning(bool running);
  // With the mutex held, before a host event reaches the chip: a quiet chip's emulated time is
  // brought up to now (at no cost: its idle loop is skipped), so that the event lands at the
  // right time (or where the chip's time already is, when it ran ahead); then the thread is
  // woken.
  void CatchUp();
  void Wake() { wake_.notify_all(); }
  // Whether the thread has something to do without a host event (tests, the benchmark).
  bool Sleeping() const { return sleeping_; }
  // With the mutex held: how far the chip's time is ahead of the wall clock now (negative when
  // behind), for the tests.
  std::chrono::steady_clock::duration Lead() const { return emulatedUpTo_ - Clock::now(); }

 private:
  using Clock = std::chrono::steady_clock;
  void Loop();
  // One piece of emulated time: the code runs (or, the CPU held, time passes), then afterSlice.
  void RunPiece(Clock::duration piece);
  void RunUpTo(Clock::time_point now);
  // While an answer is awaited: on in short pieces up to kLead past now, until it has come.
  void RunAheadForAnswer(Clock::time_point now);
  bool AnswerAwaited() const { return answerAwaited_ && answerAwaited_(); }

  std::recursive_mutex& mutex_;
  Fx2Chip& chip_;
  std::function<void()> afterSlice_;
  std::function<bool()> hostWaits_;
  std::function<bool()> answerAwaited_;
  std::condition_variable_any wake_;
  bool stop_ = false;
  bool running_ = false;
  bool sleeping_ = false;
  Clock::time_point emulatedUpTo_;  // the wall-clock time the chip's emulated time has reached
  std::thread thread_;
};

}  // namespace qm520emu::chip
