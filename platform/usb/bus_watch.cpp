/*
 * Keeps a sorted list of the attached controllers. Each device goes through Take, fed by libusb's
 * hotplug callback or, where that is unavailable, by a full enumeration. The constructor fills the
 * list before it returns; after that it changes only inside WaitForChange, so Attached copies what
 * the last wait left. No mutex guards this state, so calls on one object must not overlap.
 */
#include "platform/usb/bus_watch.h"

#include <libusb.h>

#include <algorithm>
#include <thread>
#include <tuple>

namespace usb {
namespace {

bool IsControllerId(std::uint16_t vendorId, std::uint16_t productId) {
  const auto& ids = ControllerIds();
  return std::any_of(ids.begin(), ids.end(),
                     [&](const UsbId& id) { return id.vendorId == vendorId && id.productId == productId; });
}

ControllerInfo InfoOf(libusb_device* device, const libusb_device_descriptor& descriptor) {
  ControllerInfo info;
  info.busNumber = libusb_get_bus_number(device);
  info.deviceAddress = libusb_get_device_address(device);
  info.id = {descriptor.idVendor, descriptor.idProduct};
  // USB nests at most seven ports deep, so eight bytes hold any path. Zero (a root hub) or a
  // negative error leaves portPath empty.
  std::uint8_t ports[8];
  const int depth = libusb_get_port_numbers(device, ports, sizeof ports);
  if (depth > 0) info.portPath.assign(ports, ports + depth);
  return info;
}

// A replugged controller usually gets a new address, so it counts as another device here though
// SamePlace still matches it.
bool SameDevice(const ControllerInfo& a, const ControllerInfo& b) {
  return a.busNumber == b.busNumber && a.deviceAddress == b.deviceAddress;
}

}  // namespace

bool SamePlace(const ControllerInfo& a, const ControllerInfo& b) {
  return a.busNumber == b.busNumber && a.portPath == b.portPath;
}

struct BusWatch::Impl {
  libusb_context* context = nullptr;
  libusb_hotplug_callback_handle callback{};
  bool hotplug = false;
  std::vector<ControllerInfo> attached;
  int changed = 0;  // set by the callback; ends libusb's event wait

  static int LIBUSB_CALL OnEvent(libusb_context*, libusb_device* device, libusb_hotplug_event event, void* self) {
    static_cast<Impl*>(self)->Take(device, event);
    return 0;  // stay registered
  }

  void Take(libusb_device* device, libusb_hotplug_event event) {
    libusb_device_descriptor descriptor{};
    if (libusb_get_device_descriptor(device, &descriptor) != LIBUSB_SUCCESS) return;
    if (!IsControllerId(descriptor.idVendor, descriptor.idProduct)) return;
    const ControllerInfo info = InfoOf(device, descriptor);
    // Dropping any entry for this device first handles a departure and keeps a repeated arrival
    // from listing it twice.
    attached.erase(std::remove_if(attached.begin(), attached.end(),
                                  [&](const ControllerInfo& known) { return SameDevice(known, info); }),
                   attached.end());
    if (event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED) attached.push_back(info);
    // Port paths compare element by element, so on one bus {1} comes before {1, 2}, and that
    // before {2}.
    std::sort(attached.begin(), attached.end(), [](const ControllerInfo& a, const ControllerInfo& b) {
      return std::tie(a.busNumber, a.portPath) < std::tie(b.busNumber, b.portPath);
    });
    changed = 1;
  }

  // Without hotplug events: the bus as an enumeration finds it now.
  void Enumerate() {
    attached.clear();
    libusb_device** list = nullptr;
    const ssize_t count = libusb_get_device_list(context, &list);
    for (ssize_t i = 0; i < count; ++i) Take(list[i], LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED);
    // The 1 also drops the list's device references, which is fine because InfoOf copied plain
    // values. After an error there is no list to free.
    if (count >= 0) libusb_free_device_list(list, 1);
  }
};

BusWatch::BusWatch() : impl_(std::make_unique<Impl>()) {
  if (libusb_init(&impl_->context) != LIBUSB_SUCCESS) {
    // A null context makes later waits just sleep and return false.
    impl_->context = nullptr;
    return;
  }
  if (libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG) != 0) {
    // ENUMERATE: the controllers attached already arrive at once, inside the registration.
    impl_->hotplug = libusb_hotplug_register_callback(
                         impl_->context,
                         static_cast<libusb_hotplug_event>(LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED |
                                                           LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT),
                         LIBUSB_HOTPLUG_ENUMERATE, LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY,
                         LIBUSB_HOTPLUG_MATCH_ANY, &Impl::OnEvent, impl_.get(), &impl_->callback) == LIBUSB_SUCCESS;
  }
  if (!impl_->hotplug) impl_->Enumerate();
  // The initial fill set the flag through Take, but it isn't a change to report.
  impl_->changed = 0;
}

BusWatch::~BusWatch() {
  if (impl_->context == nullptr) return;
  if (impl_->hotplug) libusb_hotplug_deregister_callback(impl_->context, impl_->callback);
  libusb_exit(impl_->context);
}

bool BusWatch::Hotplug() const { return impl_->hotplug; }

std::vector<ControllerInfo> BusWatch::Attached() const { return impl_->attached; }

bool BusWatch::WaitForChange(std::chrono::milliseconds longest) {
  const auto deadline = std::chrono::steady_clock::now() + longest;
  if (!impl_->hotplug) {
    std::this_thread::sleep_for(longest);
    if (impl_->context == nullptr) return false;
    const auto before = impl_->attached;
    impl_->Enumerate();
    impl_->changed = 0;
    // Sizes are compared first because std::equal would read past a shorter new list. One
    // controller swapped for another keeps the size but differs in bus or address, so it counts as
    // a change.
    return impl_->attached.size() != before.size() ||
           !std::equal(before.begin(), before.end(), impl_->attached.begin(), SameDevice);
  }
  impl_->changed = 0;
  while (impl_->changed == 0) {
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) break;
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(left).count();
    // timeval wants whole seconds and the rest apart: 2,500,000 microseconds become 2 s and
    // 500,000.
    timeval wait{static_cast<time_t>(micros / 1000000), static_cast<suseconds_t>(micros % 1000000)};
    const int result = libusb_handle_events_timeout_completed(impl_->context, &wait, &impl_->changed);
    // A signal ends the wait early; the caller decides whether to go on.
    if (result == LIBUSB_ERROR_INTERRUPTED) break;
  }
  return impl_->changed != 0;
}

}  // namespace usb
