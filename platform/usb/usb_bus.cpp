#include "platform/usb/usb_bus.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <tuple>
#include <utility>

#include "platform/usb/usb_context.h"

namespace usb {
namespace {

bool IsController(const libusb_device_descriptor& descriptor) {
  const auto& ids = ControllerIds();
  return std::any_of(ids.begin(), ids.end(), [&](const UsbId& id) {
    return id.vendorId == descriptor.idVendor && id.productId == descriptor.idProduct;
  });
}

std::vector<std::uint8_t> EndpointsOfInterface0(libusb_device* device) {
  std::vector<std::uint8_t> endpoints;
  libusb_config_descriptor* config = nullptr;
  if (libusb_get_active_config_descriptor(device, &config) != LIBUSB_SUCCESS) return endpoints;
  if (config->bNumInterfaces > 0) {
    const libusb_interface& interface0 = config->interface[0];
    for (int alt = 0; alt < interface0.num_altsetting; ++alt) {
      const libusb_interface_descriptor& setting = interface0.altsetting[alt];
      if (setting.bAlternateSetting != 0) continue;
      for (int e = 0; e < setting.bNumEndpoints; ++e) {
        endpoints.push_back(setting.endpoint[e].bEndpointAddress);
      }
      break;
    }
  }
  libusb_free_config_descriptor(config);
  return endpoints;
}

// A failed open or claim that says the device file no longer reaches the device.
bool DeviceFileIsDeadStatus(Status status) {
  return status == Status::NoDevice || status == Status::NotFound || status == Status::Other;
}

}  // namespace

Session::Session() {
  // libusb_init can fail for a moment (its udev monitor, say, while many programs start at
  // once): a few tries before the bus is taken for empty.
  using namespace std::chrono_literals;
  constexpr int kTries = 4;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(attempt * 5ms);
    if (libusb_init(&context_) == LIBUSB_SUCCESS) return;
    context_ = nullptr;
  }
}

Session::~Session() {
  if (context_ != nullptr) libusb_exit(context_);
}

OpenDevice::~OpenDevice() {
  if (handle != nullptr) libusb_close(handle);
}

Bus& Bus::Process() {
  static Bus bus;
  // A fork while another thread holds the bus's mutex would leave it held for good in the
  // child: the fork waits for it, and both sides let go.
  static const bool forkSafe = [] {
    pthread_atfork([] { bus.mutex_.lock(); }, [] { bus.mutex_.unlock(); }, [] { bus.mutex_.unlock(); });
    return true;
  }();
  (void)forkSafe;
  return bus;
}

namespace {
// Made when the library loads: a child forked while another thread made the bus on its first
// use would wait forever for the half-made static.
[[maybe_unused]] const bool g_busMade = (Bus::Process(), true);
}  // namespace

// A forked child is a program of its own: the parent's lock is held on the parent's open file
// descriptions, which the child shares, so the child must never lock, unlock or claim through
// them (it would find itself holding the parent's lock, or let go of it for the parent), nor
// close them through libusb (that releases the parent's claim) or end the parent's libusb
// context (that stops the parent's hotplug thread). It leaves all of it alone, kept and never
// freed, and looks the bus up in a session of its own.
void Bus::LeaveParentsState() {
  const pid_t self = getpid();
  if (owner_ == self) return;
  if (owner_ != 0 && (session_ || !entries_.empty())) {
    struct Inherited {
      std::shared_ptr<Session> session;
      std::vector<Entry> entries;
    };
    new Inherited{std::move(session_), std::move(entries_)};  // never freed, on purpose
    session_.reset();
    entries_.clear();
  }
  owner_ = self;
  stale_ = true;
}

Bus::~Bus() { Drop(); }

void Bus::Drop() {
  for (auto& entry : entries_) libusb_unref_device(entry.device);
  entries_.clear();
}

void Bus::Enumerate() {
  std::vector<Entry> found;
  libusb_context* context = session_ ? session_->context() : nullptr;
  if (context != nullptr) {
    libusb_device** list = nullptr;
    const ssize_t count = libusb_get_device_list(context, &list);
    for (ssize_t i = 0; i < count; ++i) {
      libusb_device* device = list[i];
      libusb_device_descriptor descriptor{};
      if (libusb_get_device_descriptor(device, &descriptor) != LIBUSB_SUCCESS) continue;
      if (!IsController(descriptor)) continue;
      Entry entry;
      entry.info.busNumber = libusb_get_bus_number(device);
      entry.info.deviceAddress = libusb_get_device_address(device);
      entry.info.id = {descriptor.idVendor, descriptor.idProduct};
      std::uint8_t ports[8];
      const int depth = libusb_get_port_numbers(device, ports, sizeof ports);
      if (depth > 0) entry.info.portPath.assign(ports, ports + depth);
      entry.device = libusb_ref_device(device);
      found.push_back(std::move(entry));
    }
    if (count >= 0) libusb_free_device_list(list, 1);
  }
  std::sort(found.begin(), found.end(), [](const Entry& a, const Entry& b) {
    return std::tie(a.info.busNumber, a.info.portPath) < std::tie(b.info.busNumber, b.info.portPath);
  });
  Drop();
  entries_ = std::move(found);
}

void Bus::Renew() {
  Drop();  // open files held by live handles keep the old session until they are done
  session_ = std::make_shared<Session>();
  stale_ = false;
  Enumerate();
}

std::vector<ControllerInfo> Bus::List() {
  std::lock_guard lock(mutex_);
  LeaveParentsState();
  if (stale_) Renew();
  std::vector<ControllerInfo> controllers;
  for (const auto& entry : entries_) controllers.push_back(entry.info);
  return controllers;
}

std::optional<ControllerInfo> Bus::Find(std::size_t index) {
  std::lock_guard lock(mutex_);
  LeaveParentsState();
  if (stale_ || index >= entries_.size()) Renew();
  if (index >= entries_.size()) return std::nullopt;
  return entries_[index].info;
}

void Bus::Forget() {
  std::lock_guard lock(mutex_);
  LeaveParentsState();
  stale_ = true;
}

Status Bus::OpenEntry(Entry& entry) {
  if (entry.open) return Status::Ok;
  auto opened = std::make_shared<OpenDevice>();
  opened->session = session_;
  const int error = libusb_open(entry.device, &opened->handle);
  if (error != LIBUSB_SUCCESS) {
    opened->handle = nullptr;
    return StatusOfLibusbError(error);
  }
  // The node libusb just opened, named from the same device: the lock follows the device.
  opened->lock = std::make_unique<NodeLock>(entry.info.NodePath());
  opened->endpoints = EndpointsOfInterface0(entry.device);
  entry.open = std::move(opened);
  return Status::Ok;
}

namespace {

// Claims interface 0 of a locked controller. Under the lock nobody of ours holds the claim, so
// a claim refused as busy belongs to a program that is ending (its device file not yet closed)
// or to one that takes no lock (fxload): it is tried again until the deadline.
Status ClaimLocked(OpenDevice& open, Deadline deadline) {
  using namespace std::chrono_literals;
  for (;;) {
    int error = libusb_claim_interface(open.handle, 0);
    if (error == LIBUSB_ERROR_BUSY && !open.autoDetach) {
      // A kernel driver bound to the chip (usbtest binds to 04b4:8613) gives way for the claim
      // and comes back when it is released. Asked for only when needed: giving the interface
      // back to a driver costs a request on every release.
      libusb_set_auto_detach_kernel_driver(open.handle, 1);
      error = libusb_claim_interface(open.handle, 0);
      open.autoDetach = error == LIBUSB_SUCCESS;
      if (!open.autoDetach) libusb_set_auto_detach_kernel_driver(open.handle, 0);
    }
    if (error != LIBUSB_ERROR_BUSY || std::chrono::steady_clock::now() >= deadline) {
      return StatusOfLibusbError(error);
    }
    std::this_thread::sleep_for(1ms);
  }
}

}  // namespace

Status Bus::Hold(std::size_t index, Deadline deadline, Waiter waiter, std::shared_ptr<OpenDevice>& device,
                 ControllerInfo& info) {
  for (int attempt = 0;; ++attempt) {
    std::shared_ptr<OpenDevice> open;
    {
      std::lock_guard lock(mutex_);
      LeaveParentsState();
      // A controller not known yet may have been plugged in, or have come back from a power
      // cycle with the table's ids: only a new session sees it as it is now.
      if (stale_ || index >= entries_.size()) Renew();
      if (index >= entries_.size()) return Status::NotFound;
      info = entries_[index].info;
      const Status opened = OpenEntry(entries_[index]);
      if (opened != Status::Ok) {
        if (!DeviceFileIsDeadStatus(opened) || attempt > 0) return opened;
        stale_ = true;
        continue;
      }
      open = entries_[index].open;
    }
    // The wait for the lock leaves the bus to other threads.
    const Status locked = open->lock->LockBy(deadline, waiter);
    if (locked != Status::Ok) return locked;
    const Status claimed = ClaimLocked(*open, deadline);
    if (claimed == Status::Ok) {
      device = std::move(open);
      return Status::Ok;
    }
    open->lock->Unlock();
    if (!DeviceFileIsDeadStatus(claimed) || attempt > 0) return claimed;
    // Replugged or power-cycled: its old device file is dead, and what the session knew of it
    // (its ids among them) may be wrong now.
    std::lock_guard lock(mutex_);
    LeaveParentsState();
    for (auto& entry : entries_) {
      if (entry.open == open) entry.open.reset();
    }
    stale_ = true;
  }
}

void Bus::Release(OpenDevice& device) {
  libusb_release_interface(device.handle, 0);
  device.lock->Unlock();
}

}  // namespace usb
