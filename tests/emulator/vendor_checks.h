// What the host programs that drive firmware on the emulated chip share: a check that counts
// its failures, and vendor control requests IN and OUT with a timeout.
#pragma once

#include <libusb-1.0/libusb.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vendor_checks {

using Bytes = std::vector<unsigned char>;

inline int failures = 0;

// One line for a failed check; the program exits 1 after any (failures).
inline void Check(bool ok, const std::string& what) {
  if (!ok) {
    std::printf("FAIL: %s\n", what.c_str());
    ++failures;
  }
}

inline int VendorIn(libusb_device_handle* h, std::uint8_t request, std::uint16_t value, Bytes& data, unsigned timeoutMs) {
  return libusb_control_transfer(h, 0xC0, request, value, 0, data.data(), static_cast<std::uint16_t>(data.size()),
                                 timeoutMs);
}

inline int VendorOut(libusb_device_handle* h, std::uint8_t request, std::uint16_t value, Bytes data,
                     unsigned timeoutMs) {
  return libusb_control_transfer(h, 0x40, request, value, 0, data.data(), static_cast<std::uint16_t>(data.size()),
                                 timeoutMs);
}

}  // namespace vendor_checks
