// The first controller's named mutex, which programs meet on: whether another thread owns it
// now, and a hold on it as another program's exchange would keep it.
#pragma once

#include <windows.h>

#include <thread>

namespace qm520win {

inline constexpr char kControllerMutexName[] = "Global\\qm520-usb-2qm5s-0";

// Whether some other thread owns the mutex right now. Asked from a thread of its own, since the
// owner itself may always enter again.
inline bool ControllerMutexHeldElsewhere() {
  bool held = false;
  std::thread asker([&] {
    HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, kControllerMutexName);
    if (mutex == nullptr) return;
    const DWORD waited = WaitForSingleObject(mutex, 0);
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) ReleaseMutex(mutex);
    held = waited == WAIT_TIMEOUT;
    CloseHandle(mutex);
  });
  asker.join();
  return held;
}

// Another program's exchange on the controller, for as long as the object lives: a thread owns
// the mutex from the constructor's return until the destructor.
class ControllerMutexKeptElsewhere {
 public:
  ControllerMutexKeptElsewhere()
      : taken_(CreateEventA(nullptr, TRUE, FALSE, nullptr)), done_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
    keeper_ = std::thread([this] {
      HANDLE mutex = CreateMutexA(nullptr, TRUE, kControllerMutexName);
      SetEvent(taken_);
      WaitForSingleObject(done_, INFINITE);
      ReleaseMutex(mutex);
      CloseHandle(mutex);
    });
    WaitForSingleObject(taken_, INFINITE);
  }
  ~ControllerMutexKeptElsewhere() {
    SetEvent(done_);
    keeper_.join();
    CloseHandle(taken_);
    CloseHandle(done_);
  }
  ControllerMutexKeptElsewhere(const ControllerMutexKeptElsewhere&) = delete;
  ControllerMutexKeptElsewhere& operator=(const ControllerMutexKeptElsewhere&) = delete;

 private:
  HANDLE taken_;
  HANDLE done_;
  std::thread keeper_;
};

}  // namespace qm520win
