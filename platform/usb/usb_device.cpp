/*
 * Puts lookups and held controllers on top of the one process-wide Bus, which keeps the device
 * list and the open device files. A DeviceHandle exists only once Bus::Hold has locked and claimed
 * its controller, and its destructor gives both back. Transfers go straight to libusb on the held
 * device, without the bus's mutex; they call on the bus only when the device turns out to be gone.
 */
#include "platform/usb/usb_device.h"

#include <climits>
#include <cstdio>
#include <utility>

#include "platform/usb/usb_bus.h"
#include "platform/usb/usb_context.h"

namespace usb {

std::string ControllerInfo::NodePath() const {
  char path[32];
  // Both numbers are padded to three digits, as usbfs names its nodes: bus 1, device 4 gives
  // /dev/bus/usb/001/004.
  std::snprintf(path, sizeof path, "/dev/bus/usb/%03u/%03u", unsigned{busNumber},
                unsigned{deviceAddress});
  return path;
}

std::vector<ControllerInfo> ListControllers() { return Bus::Process().List(); }

std::vector<ControllerInfo> ListControllersAfresh() {
  Bus::Process().Forget();
  auto controllers = Bus::Process().List();
  Bus::Process().Forget();  // and the next use, an open say, looks again
  return controllers;
}

std::optional<ControllerInfo> FindController(std::size_t index) { return Bus::Process().Find(index); }

struct DeviceHandle::Impl {
  std::shared_ptr<OpenDevice> device;
};

DeviceHandle::DeviceHandle(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

DeviceHandle::~DeviceHandle() {
  // The claim and the lock end here; the device file stays open for the next exchange.
  Bus::Release(*impl_->device);
}

OpenedController DeviceHandle::HoldController(std::size_t index, Deadline deadline, Waiter waiter) {
  OpenedController result;
  auto impl = std::make_unique<Impl>();
  result.status = Bus::Process().Hold(index, deadline, waiter, impl->device, result.info);
  // Made only on Ok, so the destructor and the transfers can use impl_->device without a null
  // check.
  if (result.status == Status::Ok) result.handle.reset(new DeviceHandle(std::move(impl)));
  return result;
}

std::optional<std::uint8_t> DeviceHandle::EndpointOfPipe(std::size_t pipe) const {
  const auto& endpoints = impl_->device->endpoints;
  if (pipe >= endpoints.size()) return std::nullopt;
  return endpoints[pipe];
}

namespace {

// A controller that went away is looked up afresh at the next open.
Status Noted(Status status) {
  // Forget only marks the bus stale. This handle keeps its own reference to the open device, so
  // releasing it later still works on a live object.
  if (status == Status::NoDevice) Bus::Process().Forget();
  return status;
}

}  // namespace

Status DeviceHandle::Control(const SetupPacket& setup, std::uint8_t* data, std::uint16_t length,
                             std::size_t& transferred) {
  transferred = 0;
  const int result = libusb_control_transfer(impl_->device->handle, setup.requestType, setup.request,
                                             setup.value, setup.index, data, length,
                                             TransferTimeoutMs());
  if (result < 0) return Noted(StatusOfLibusbError(result));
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
  // libusb takes the length as an int, so a larger one is refused before the cast could change it.
  if (length > INT_MAX) return Status::InvalidParam;
  int moved = 0;
  libusb_device_handle* handle = impl_->device->handle;
  const int result = libusb_bulk_transfer(handle, endpoint, data, static_cast<int>(length), &moved,
                                          timeoutMs);
  // Set before the result is judged: a transfer that timed out may still have moved some bytes,
  // and the caller sees how many.
  transferred = static_cast<std::size_t>(moved);
  // Clearing the halt does not hide the stall: the caller still gets the status of the failed
  // transfer.
  if (result == LIBUSB_ERROR_PIPE) libusb_clear_halt(handle, endpoint);
  return Noted(StatusOfLibusbError(result));
}

}  // namespace usb
