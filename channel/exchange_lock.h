// One exchange's hold on a controller: from a command's packet to its reply (the library), or
// for a whole update pass (the updater), nobody else talks to that controller. Threads of this
// deliverable take turns in the order they came; programs take turns through a lock they share
// (a named mutex on Windows, a lock file on Linux: platform/ezusb/controller_lock.h). Nobody
// waits longer than the transfer timeout. The hold covers g_hDriver too, and is not re-entrant.
#pragma once

#include <chrono>
#include <memory>

#include "platform/win32/win32.h"

class ExchangeLock {
 public:
  // Waits for this deliverable's turn, then for the lock programs share for the controller
  // that linkName names. On failure Held() is false and GetLastError() gives ERROR_BUSY.
  explicit ExchangeLock(const char* linkName);
  // Waits for the turn only; Share adds the programs' lock (for a caller that changes the
  // link name in between, under its turn).
  ExchangeLock();
  bool Share(const char* linkName);
  ~ExchangeLock();
  ExchangeLock(const ExchangeLock&) = delete;
  ExchangeLock& operator=(const ExchangeLock&) = delete;

  bool HasTurn() const { return turn_; }
  bool Held() const { return turn_ && shared_ != nullptr; }
  // Lets go before the end of the scope.
  void Release();

 private:
  struct Shared;
  std::chrono::steady_clock::time_point deadline_;
  bool turn_ = false;
  std::unique_ptr<Shared> shared_;
};

// How long ExchangeLock waits.
DWORD ExchangeLockTimeoutMs();
