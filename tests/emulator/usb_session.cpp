/*
 * Wraps one libusb context and at most one open device, both released by the destructor. Open has
 * to find the device before a transfer can be made, since the transfers use its handle unchecked.
 * Each transfer blocks until it completes or times out and passes libusb's result on.
 */
#include "tests/emulator/usb_session.h"

UsbSession::UsbSession() { libusb_init(&context_); }

UsbSession::~UsbSession() {
  if (handle_) {
    libusb_release_interface(handle_, 0);
    libusb_close(handle_);
  }
  libusb_exit(context_);
}

bool UsbSession::Open() {
  handle_ = libusb_open_device_with_vid_pid(context_, 0x04B4, 0x8613);
  if (!handle_) return false;
  // A kernel driver bound to the interface would otherwise make the claim fail.
  libusb_set_auto_detach_kernel_driver(handle_, 1);
  // After a refused claim the handle stays open, so transfers can still be tried.
  return libusb_claim_interface(handle_, 0) == 0;
}

int UsbSession::BulkOut(std::uint8_t endpoint, const std::vector<std::uint8_t>& data, unsigned timeoutMs) {
  // libusb takes a non-const buffer, hence the copy.
  std::vector<std::uint8_t> copy = data;
  int transferred = 0;
  const int result = libusb_bulk_transfer(handle_, endpoint, copy.data(), static_cast<int>(copy.size()),
                                          &transferred, timeoutMs);
  return result;
}

int UsbSession::BulkIn(std::uint8_t endpoint, std::size_t length, std::vector<std::uint8_t>& data,
                       unsigned timeoutMs) {
  data.assign(length, 0);
  int transferred = 0;
  const int result = libusb_bulk_transfer(handle_, endpoint, data.data(), static_cast<int>(length),
                                          &transferred, timeoutMs);
  // Bytes that arrived before an error are kept.
  data.resize(static_cast<std::size_t>(transferred));
  return result;
}

int UsbSession::VendorOut(std::uint8_t request, std::uint16_t value, std::uint16_t index,
                          const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> copy = data;
  return libusb_control_transfer(handle_, 0x40, request, value, index, copy.data(),
                                 static_cast<std::uint16_t>(copy.size()), 1000);
}

int UsbSession::VendorIn(std::uint8_t request, std::uint16_t value, std::uint16_t index, std::size_t length,
                         std::vector<std::uint8_t>& data) {
  data.assign(length, 0);
  const int result = libusb_control_transfer(handle_, 0xC0, request, value, index, data.data(),
                                             static_cast<std::uint16_t>(length), 1000);
  // A negative result is an error and leaves data empty.
  data.resize(result > 0 ? static_cast<std::size_t>(result) : 0);
  return result;
}

int UsbSession::HoldCpu(bool hold) { return VendorOut(0xA0, 0xE600, 0, {static_cast<std::uint8_t>(hold ? 1 : 0)}); }
