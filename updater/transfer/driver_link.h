// One pass's use of the driver link: opened at the pass's start, closed at its end or on any
// other way out (a failed request, a file error raised as an exception).
#pragma once

#include "channel/driver_channel.h"

class DriverLink {
 public:
  DriverLink() = default;
  ~DriverLink() { Close(); }
  DriverLink(const DriverLink&) = delete;
  DriverLink& operator=(const DriverLink&) = delete;

  // Opens the updater's link; on failure g_hDriver is cleared.
  bool Open() {
    open_ = OpenDriver(kDefaultLinkName);
    if (!open_) g_hDriver = nullptr;
    return open_;
  }

  // Closes g_hDriver, which then keeps the closed value until the next open.
  void Close() {
    if (!open_) return;
    open_ = false;
    CloseHandle(g_hDriver);
  }

 private:
  bool open_ = false;
};
