// Whether some other thread owns the first controller's named mutex right now. Asked from a
// thread of its own, since the owner itself may always enter again.
#pragma once

#include <windows.h>

#include <thread>

namespace qm520win {

inline constexpr char kControllerMutexName[] = "Global\\qm520-usb-2qm5s-0";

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

}  // namespace qm520win
