// A libusb session on the first emulated controller, for tests that talk to the model directly.
#pragma once

#include <libusb.h>

#include <cstdint>
#include <vector>

class UsbSession {
 public:
  UsbSession();
  ~UsbSession();
  UsbSession(const UsbSession&) = delete;
  UsbSession& operator=(const UsbSession&) = delete;

  bool Open();  // false when no controller answers
  int BulkOut(std::uint8_t endpoint, const std::vector<std::uint8_t>& data, unsigned timeoutMs = 1000);
  // Returns the libusb result; data receives the bytes read.
  int BulkIn(std::uint8_t endpoint, std::size_t length, std::vector<std::uint8_t>& data, unsigned timeoutMs = 1000);
  int VendorOut(std::uint8_t request, std::uint16_t value, std::uint16_t index, const std::vector<std::uint8_t>& data);
  int VendorIn(std::uint8_t request, std::uint16_t value, std::uint16_t index, std::size_t length,
               std::vector<std::uint8_t>& data);
  // CPUCS through the chip's firmware-load request.
  int HoldCpu(bool hold);

 private:
  libusb_context* context_ = nullptr;
  libusb_device_handle* handle_ = nullptr;
};
