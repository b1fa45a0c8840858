#include "platform/ezusb/update_flag.h"

#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "platform/ezusb/reply_mark.h"
#include "platform/usb/usb_settings.h"

namespace ezusb {
namespace {

using namespace std::chrono_literals;

// How often a command that gave way, or an update that waits for another update's flag, looks
// again. Either waits for a whole exchange at least, so this costs nothing that shows.
constexpr auto kLookInterval = 1ms;

std::string FlagPath(const usb::ControllerInfo& controller) {
  std::string name = ReplyMarkName(controller);
  name.replace(name.size() - std::string(".mark").size(), std::string::npos, ".update");
  return ReplyMarkFolder() + "/" + name;
}

// Each probe opens the file afresh, so that the lock it tries is on an open file of its own
// (never one that a fork shares with the update) and the file is judged anew each time.
bool FlagRaised(const std::string& path) {
  const int fd = OpenSharedFile(path, false);
  if (fd < 0) return false;
  bool raised = false;
  for (;;) {
    if (flock(fd, LOCK_SH | LOCK_NB) == 0) break;
    if (errno == EINTR) continue;
    raised = errno == EWOULDBLOCK;
    break;
  }
  close(fd);  // lets go of the probe's shared lock
  return raised;
}

void ReportUnusableOnce(const std::string& path, const char* reason) {
  static std::mutex mutex;
  static std::set<std::string> said;
  std::lock_guard lock(mutex);
  if (!said.insert(path).second) return;
  std::fprintf(stderr,
               "qm520 driver: cannot use %s (%s); the update waits for the controller as any "
               "command does, so programs that keep it busy can make it fail busy\n",
               path.c_str(), reason);
}

}  // namespace

bool UpdateWaits(const usb::ControllerInfo& controller) { return FlagRaised(FlagPath(controller)); }

bool WaitWhileUpdateWaits(const usb::ControllerInfo& controller, usb::Deadline deadline) {
  const std::string path = FlagPath(controller);
  while (FlagRaised(path)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kLookInterval);
  }
  return true;
}

bool WaitingUpdate::Raise(const usb::ControllerInfo& controller, usb::Deadline deadline) {
  const std::string path = FlagPath(controller);
  const int fd = OpenSharedFile(path, true);
  if (fd < 0) {
    ReportUnusableOnce(path, std::strerror(errno));
    return false;
  }
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      fd_ = fd;
      return true;
    }
    // Another update waits for the same controller (or a program that takes other locks on
    // the file holds one): this one waits its turn, within its timeout.
    if ((errno != EINTR && errno != EWOULDBLOCK) || std::chrono::steady_clock::now() >= deadline) {
      close(fd);
      return false;
    }
    if (errno == EWOULDBLOCK) std::this_thread::sleep_for(kLookInterval);
  }
}

WaitingUpdate::~WaitingUpdate() {
  if (fd_ >= 0) close(fd_);  // the flag goes down with the last close of its open file
}

unsigned UpdateWaitExtraMs() {
  constexpr unsigned kLongestDropMs = 400;  // 8 reads of 20 ms on each of the two IN pipes, and some
  return 2 * usb::TransferTimeoutMs() + kLongestDropMs;
}

}  // namespace ezusb
