// Which controllers are attached, kept up to date by the system's hotplug events (libusb
// hotplug, from udev's uevents), so that a program can wait for one to arrive or to go without
// enumerating the bus over and over. Where libusb has no hotplug support, each wait enumerates
// the bus once at its end instead.
#pragma once

#include <chrono>
#include <memory>
#include <vector>

#include "platform/usb/usb_device.h"

namespace usb {

class BusWatch {
 public:
  BusWatch();
  ~BusWatch();
  BusWatch(const BusWatch&) = delete;
  BusWatch& operator=(const BusWatch&) = delete;

  // Whether arrivals and departures come as events (false: no libusb context, or no hotplug).
  bool Hotplug() const;
  // The controllers attached now as the events told, in ListControllers() order.
  std::vector<ControllerInfo> Attached() const;
  // Waits at most `longest` for an arrival or a departure of a controller; true when one came.
  bool WaitForChange(std::chrono::milliseconds longest);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The same controller: the same bus and port path.
bool SamePlace(const ControllerInfo& a, const ControllerInfo& b);

}  // namespace usb
