#include "platform/usb/usb_device.h"

#include <algorithm>
#include <climits>
#include <cstdio>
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

struct Found {
  ControllerInfo info;
  libusb_device* device;  // referenced
};

// The controllers, sorted; each device carries a reference the caller must drop.
std::vector<Found> FindControllers() {
  std::vector<Found> found;
  libusb_context* context = SharedContext();
  if (context == nullptr) return found;
  libusb_device** list = nullptr;
  const ssize_t count = libusb_get_device_list(context, &list);
  for (ssize_t i = 0; i < count; ++i) {
    libusb_device* device = list[i];
    libusb_device_descriptor descriptor{};
    if (libusb_get_device_descriptor(device, &descriptor) != LIBUSB_SUCCESS) continue;
    if (!IsController(descriptor)) continue;
    ControllerInfo info;
    info.busNumber = libusb_get_bus_number(device);
    info.deviceAddress = libusb_get_device_address(device);
    info.id = {descriptor.idVendor, descriptor.idProduct};
    std::uint8_t ports[8];
    const int depth = libusb_get_port_numbers(device, ports, sizeof ports);
    if (depth > 0) info.portPath.assign(ports, ports + depth);
    found.push_back({std::move(info), libusb_ref_device(device)});
  }
  if (count >= 0) libusb_free_device_list(list, 1);
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    return std::tie(a.info.busNumber, a.info.portPath) <
           std::tie(b.info.busNumber, b.info.portPath);
  });
  return found;
}

void Unreference(std::vector<Found>& found) {
  for (auto& entry : found) libusb_unref_device(entry.device);
  found.clear();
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

}  // namespace

std::string ControllerInfo::NodePath() const {
  char path[32];
  std::snprintf(path, sizeof path, "/dev/bus/usb/%03u/%03u", unsigned{busNumber},
                unsigned{deviceAddress});
  return path;
}

std::vector<ControllerInfo> ListControllers() {
  auto found = FindControllers();
  std::vector<ControllerInfo> controllers;
  for (const auto& entry : found) controllers.push_back(entry.info);
  Unreference(found);
  return controllers;
}

struct DeviceHandle::Impl {
  libusb_device_handle* handle = nullptr;
  bool kernelDriverDetached = false;
  std::vector<std::uint8_t> endpoints;
};

DeviceHandle::DeviceHandle(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

DeviceHandle::~DeviceHandle() {
  // Closing the device file ends the claim; an explicit release is needed only to hand the
  // interface back to the kernel driver that gave way for it.
  if (impl_->kernelDriverDetached) libusb_release_interface(impl_->handle, 0);
  libusb_close(impl_->handle);
}

OpenedController DeviceHandle::OpenController(std::size_t index) {
  OpenedController result;
  auto found = FindControllers();
  if (index >= found.size()) {
    Unreference(found);
    result.status = Status::NotFound;
    return result;
  }
  result.info = found[index].info;
  libusb_device* device = found[index].device;

  auto impl = std::make_unique<Impl>();
  int error = libusb_open(device, &impl->handle);
  if (error == LIBUSB_SUCCESS) {
    impl->endpoints = EndpointsOfInterface0(device);
    error = libusb_claim_interface(impl->handle, 0);
    if (error == LIBUSB_ERROR_BUSY) {
      // A kernel driver bound to the chip (usbtest binds to 04b4:8613) gives way for the
      // claim and comes back when it is released. Asked for only when needed: giving the
      // interface back to a driver costs a request on every release.
      libusb_set_auto_detach_kernel_driver(impl->handle, 1);
      error = libusb_claim_interface(impl->handle, 0);
      impl->kernelDriverDetached = error == LIBUSB_SUCCESS;
    }
    if (error != LIBUSB_SUCCESS) libusb_close(impl->handle);
  }
  Unreference(found);
  result.status = StatusOfLibusbError(error);
  if (error == LIBUSB_SUCCESS) result.handle.reset(new DeviceHandle(std::move(impl)));
  return result;
}

std::optional<std::uint8_t> DeviceHandle::EndpointOfPipe(std::size_t pipe) const {
  if (pipe >= impl_->endpoints.size()) return std::nullopt;
  return impl_->endpoints[pipe];
}

Status DeviceHandle::Control(const SetupPacket& setup, std::uint8_t* data, std::uint16_t length,
                             std::size_t& transferred) {
  transferred = 0;
  const int result = libusb_control_transfer(impl_->handle, setup.requestType, setup.request,
                                             setup.value, setup.index, data, length,
                                             TransferTimeoutMs());
  if (result < 0) return StatusOfLibusbError(result);
  transferred = static_cast<std::size_t>(result);
  return Status::Ok;
}

Status DeviceHandle::Bulk(std::uint8_t endpoint, std::uint8_t* data, std::size_t length,
                          std::size_t& transferred) {
  return Bulk(endpoint, data, length, transferred, TransferTimeoutMs());
}

Status DeviceHandle::Bulk(std::uint8_t endpoint, std::uint8_t* data, std::size_t length,
                          std::size_t& transferred, unsigned timeoutMs) {
  transferred = 0;
  if (length > INT_MAX) return Status::InvalidParam;
  int moved = 0;
  const int result = libusb_bulk_transfer(impl_->handle, endpoint, data, static_cast<int>(length),
                                          &moved, timeoutMs);
  transferred = static_cast<std::size_t>(moved);
  if (result == LIBUSB_ERROR_PIPE) libusb_clear_halt(impl_->handle, endpoint);
  return StatusOfLibusbError(result);
}

}  // namespace usb
