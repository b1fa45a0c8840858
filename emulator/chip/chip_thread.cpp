#include "emulator/chip/chip_thread.h"

#include <algorithm>

namespace qm520emu::chip {
namespace {

// The longest piece of emulated time run under the mutex at once.
constexpr std::chrono::microseconds kSlice{500};
// The pieces run ahead of the wall clock while an answer is awaited: the answer goes out at
// most this much emulated time after the code gave it.
constexpr std::chrono::microseconds kAheadPiece{20};
// How far the chip may fall behind the wall clock (a loaded machine) before the rest is lost:
// it then runs on from the wall clock instead of racing to catch up.
constexpr std::chrono::milliseconds kMaxLag{50};

Picoseconds ToPicoseconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration_cast<Picoseconds>(d);
}

}  // namespace

ChipThread::ChipThread(std::recursive_mutex& mutex, Fx2Chip& chip, std::function<void()> afterSlice,
                       std::function<bool()> hostWaits, std::function<bool()> answerAwaited)
    : mutex_(mutex), chip_(chip), afterSlice_(std::move(afterSlice)), hostWaits_(std::move(hostWaits)),
      answerAwaited_(std::move(answerAwaited)),
      emulatedUpTo_(Clock::now()),
      thread_([this] { Loop(); }) {}

ChipThread::~ChipThread() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void ChipThread::SetCpuRunning(bool running) {
  CatchUp();
  running_ = running;
}

void ChipThread::CatchUp() {
  const auto now = Clock::now();
  emulatedUpTo_ = std::max(emulatedUpTo_, now - kMaxLag);
  if (emulatedUpTo_ < now && (!running_ || chip_.Quiet())) {
    const Picoseconds gap = ToPicoseconds(now - emulatedUpTo_);
    if (running_) chip_.Run(gap);
    else chip_.Pass(gap);
  }
  emulatedUpTo_ = std::max(emulatedUpTo_, now);
  wake_.notify_all();
}

void ChipThread::RunPiece(Clock::duration piece) {
  if (running_) {
    // The last instruction may end past the piece: the next piece starts after it.
    piece = std::chrono::ceil<Clock::duration>(chip_.Run(ToPicoseconds(piece)));
  } else {
    chip_.Pass(ToPicoseconds(piece));
  }
  emulatedUpTo_ += piece;
  if (afterSlice_) afterSlice_();
}

void ChipThread::RunUpTo(Clock::time_point now) {
  emulatedUpTo_ = std::max(emulatedUpTo_, now - kMaxLag);
  while (!stop_ && emulatedUpTo_ < now) RunPiece(std::min<Clock::duration>(now - emulatedUpTo_, kSlice));
}

void ChipThread::RunAheadForAnswer(Clock::time_point now) {
  const auto limit = now + kLead;
  while (!stop_ && running_ && emulatedUpTo_ < limit && AnswerAwaited())
    RunPiece(std::min<Clock::duration>(limit - emulatedUpTo_, kAheadPiece));
}

void ChipThread::Loop() {
  std::unique_lock lock(mutex_);
  while (!stop_) {
    const auto now = Clock::now();
    RunUpTo(now);
    RunAheadForAnswer(now);
    const bool quiet = (!running_ || chip_.Quiet()) && !chip_.I2c().BusActive() && !chip_.Eeprom().InWriteCycle();
    if (quiet && !(hostWaits_ && hostWaits_())) {
      sleeping_ = true;
      wake_.wait(lock);
      sleeping_ = false;
    } else if (emulatedUpTo_ > Clock::now()) {
      // Ahead for an answer that has not come yet: on once the wall clock has caught up a
      // slice's worth, or when a host event comes.
      wake_.wait_until(lock, emulatedUpTo_ - kLead + kSlice);
    } else {
      // Never ahead of the wall clock: the next slice waits until its time has passed.
      wake_.wait_until(lock, emulatedUpTo_ + kSlice);
    }
  }
}

}  // namespace qm520emu::chip
