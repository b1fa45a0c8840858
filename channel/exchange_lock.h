// One exchange's hold on a controller: from a command's packet to its reply (the library), or
// for a whole update (the updater), nobody else talks to that controller. Threads of this
// deliverable take turns in the order they came; programs take turns through a lock they share
// (a named mutex on Windows; on Linux a lock on the controller's device node:
// platform/ezusb/exchange_hold.h). Nobody waits longer than the transfer timeout. The hold
// covers g_hDriver too. A thread that already holds the link's exchange and asks again (a pass
// within an update) goes on within it.
#pragma once

#include <chrono>
#include <memory>
#include <string>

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
  bool Held() const { return turn_ && (nested_ || shared_ != nullptr); }
  // Lets go before the end of the scope.
  void Release();

  // Lets go of the calling thread's exchange, if it has one, before a message box: a program
  // whose handlers run inside the box may call again, and other programs need not wait for a
  // click. Whatever the exchange still owed is dropped by the next one.
  static void ReleaseBeforeBox();

 private:
  struct Shared;
  // Makes this the thread's exchange, the one it replaced kept to come back to.
  void BecomeCurrent();
  std::chrono::steady_clock::time_point deadline_;
  bool turn_ = false;
  bool nested_ = false;  // within the thread's exchange for the same link
  std::string linkName_;
  std::unique_ptr<Shared> shared_;
  ExchangeLock* outer_ = nullptr;  // the thread's exchange this one replaced as current
};

// How long ExchangeLock waits.
DWORD ExchangeLockTimeoutMs();
