#include "channel/exchange_lock.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "platform/ezusb/exchange_hold.h"

#ifndef _WIN32
#include <pthread.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

// The deliverable's threads in the order they asked: a thread that lets go and asks again
// queues behind those already waiting, so none of them starves.
class TurnQueue {
 public:
  bool Enter(Clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    const std::uint64_t ticket = nextTicket_++;
    waiting_.push_back(ticket);
    const auto myTurn = [&] { return !busy_ && waiting_.front() == ticket; };
    if (!changed_.wait_until(lock, deadline, myTurn)) {
      waiting_.erase(std::find(waiting_.begin(), waiting_.end(), ticket));
      changed_.notify_all();  // the next one may now be first
      return false;
    }
    waiting_.pop_front();
    busy_ = true;
    holder_ = std::this_thread::get_id();
    return true;
  }

  void Leave() {
    {
      std::lock_guard lock(mutex_);
      busy_ = false;
    }
    changed_.notify_all();
  }

  // Around a fork: the child has only the thread that forked, so the turn of any other thread
  // and every waiting ticket are gone there; the mutex is held across the fork so that the
  // child's copy is consistent.
  void BeforeFork() { mutex_.lock(); }
  void AfterForkInParent() { mutex_.unlock(); }
  void AfterForkInChild() {
    if (busy_ && holder_ != std::this_thread::get_id()) busy_ = false;
    waiting_.clear();
    new (&changed_) std::condition_variable;  // its waiters were the parent's other threads
    mutex_.unlock();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool busy_ = false;
  std::thread::id holder_;
  std::uint64_t nextTicket_ = 0;
  std::deque<std::uint64_t> waiting_;
};

TurnQueue& DeliverableTurns() {
  static TurnQueue turns;
#ifndef _WIN32
  static const bool forkSafe = [] {
    pthread_atfork([] { turns.BeforeFork(); }, [] { turns.AfterForkInParent(); },
                   [] { turns.AfterForkInChild(); });
    return true;
  }();
  (void)forkSafe;
#endif
  return turns;
}

// Made when the library loads: a child forked while another thread made the queue on its first
// use would wait forever for the half-made static.
[[maybe_unused]] const bool g_turnsMade = (DeliverableTurns(), true);

// The calling thread's outermost held exchange.
thread_local ExchangeLock* t_current = nullptr;

}  // namespace

#ifdef _WIN32

// A mutex named after the link, in the global namespace so that every session's programs meet,
// whichever route their links take. A link of the exchange that goes through WinUSB holds the
// controller from its open to the exchange's end (a pending exchange), as on Linux.
struct ExchangeLock::Shared {
  HANDLE mutex = nullptr;  // null: no mutex to be had, the turns of this program still hold
  std::unique_ptr<ezusb::PendingExchange> pending;
  ~Shared() {
    pending.reset();  // the controller first, then the mutex
    if (mutex == nullptr) return;
    ReleaseMutex(mutex);
    CloseHandle(mutex);
  }
};

DWORD ExchangeLockTimeoutMs() { return 3000; }

bool ExchangeLock::Share(const char* linkName) {
  if (!turn_) return false;
  linkName_ = linkName;
  const std::string name = std::string("Global\\qm520-usb-") + linkName;
  HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
  // A mutex handed over as abandoned: its owner's program ended inside an exchange, perhaps
  // between a packet and its reply. Its mark may not tell (it is in its user's temporary
  // folder), so the WinUSB route drops what waits before this exchange's packet. Windows says
  // so only to a program that had the mutex open when the owner ended (one waiting for it).
  bool abandoned = false;
  if (mutex != nullptr) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
    const DWORD waited = WaitForSingleObject(mutex, left > 0 ? static_cast<DWORD>(left) : 0);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
      CloseHandle(mutex);
      SetLastError(ERROR_BUSY);
      return false;
    }
    abandoned = waited == WAIT_ABANDONED;
  }
  shared_ = std::make_unique<Shared>();
  shared_->mutex = mutex;
  shared_->pending = std::make_unique<ezusb::PendingExchange>(linkName, deadline_, abandoned);
  BecomeCurrent();
  return true;
}

#else

// The controller held for the exchange, and the thread's links routed to it.
struct ExchangeLock::Shared {
  std::unique_ptr<ezusb::ExchangeHold> hold;
  ezusb::ExchangeHold* outer = nullptr;
  ~Shared() {
    ezusb::SetThreadExchange(outer);
    hold.reset();
  }
};

DWORD ExchangeLockTimeoutMs() { return ezusb::LockTimeoutMs(); }

// A link that names no controller, or one that cannot be opened, is no exchange: the hold keeps
// that outcome, and the exchange's open fails with it instead of looking again.
bool ExchangeLock::Share(const char* linkName) {
  if (!turn_) return false;
  linkName_ = linkName;
  auto hold = std::make_unique<ezusb::ExchangeHold>(linkName, deadline_);
  if (hold->Error() == ERROR_BUSY) {
    SetLastError(ERROR_BUSY);
    return false;
  }
  shared_ = std::make_unique<Shared>();
  shared_->outer = ezusb::ThreadExchange();
  ezusb::SetThreadExchange(hold.get());
  shared_->hold = std::move(hold);
  BecomeCurrent();
  return true;
}

#endif

ExchangeLock::ExchangeLock()
    : deadline_(Clock::now() + std::chrono::milliseconds(ExchangeLockTimeoutMs())) {
  turn_ = DeliverableTurns().Enter(deadline_);
  if (!turn_) SetLastError(ERROR_BUSY);
}

ExchangeLock::ExchangeLock(const char* linkName) {
  if (t_current != nullptr && t_current->Held() && t_current->linkName_ == linkName) {
    turn_ = nested_ = true;
    return;
  }
  deadline_ = Clock::now() + std::chrono::milliseconds(ExchangeLockTimeoutMs());
  turn_ = DeliverableTurns().Enter(deadline_);
  if (!turn_) {
    SetLastError(ERROR_BUSY);
    return;
  }
  if (!Share(linkName)) Release();
}

void ExchangeLock::BecomeCurrent() {
  outer_ = t_current;
  t_current = this;
}

void ExchangeLock::Release() {
  if (nested_) {
    nested_ = turn_ = false;
    return;
  }
  if (t_current == this) t_current = outer_;
  shared_.reset();
  if (!turn_) return;
  turn_ = false;
  DeliverableTurns().Leave();
}

void ExchangeLock::ReleaseBeforeBox() {
  if (t_current != nullptr) t_current->Release();
}

ExchangeLock::~ExchangeLock() { Release(); }
