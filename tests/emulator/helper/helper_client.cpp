// Drives the EEPROM helper (firmware/helper), loaded into the emulated controller's RAM, from the
// host through libusb, as the update does: the identity request, request 0xA2 in every chunk
// size and across page boundaries, what it stalls, and the standard requests it answers with
// the descriptors the host already holds. Prints one line per failed check; exits 1 after any.
#include <libusb-1.0/libusb.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tests/emulator/vendor_checks.h"

namespace {

using vendor_checks::Bytes;
using vendor_checks::Check;
constexpr unsigned kTimeoutMs = 3000;
constexpr std::uint8_t kEepromRequest = 0xA2, kIdentityRequest = 0xB0;

int In(libusb_device_handle* h, std::uint8_t request, std::uint16_t value, Bytes& data) {
  return vendor_checks::VendorIn(h, request, value, data, kTimeoutMs);
}

int Out(libusb_device_handle* h, std::uint8_t request, std::uint16_t value, Bytes data) {
  return vendor_checks::VendorOut(h, request, value, std::move(data), kTimeoutMs);
}

void IdentityChecks(libusb_device_handle* h) {
  Bytes id(64);
  const int n = In(h, kIdentityRequest, 0, id);
  Check(n == 24, "the identity request returns 24 bytes (got " + std::to_string(n) + ")");
  if (n != 24) return;
  Check(std::memcmp(id.data(), "QM520-USB helper", 16) == 0, "the identity string");
  Check(id[16] == 1 && id[17] == 0, "version 1.0");
  Check((id[18] | id[19] << 8) == 4096, "the largest transfer, 4096");
  Check((id[20] | id[21] << 8) == 128, "the page size, 128");
  Check(id[22] == 0x51 && id[23] == 2, "the part at 0x51 with two-byte addresses");
}

void ChunkChecks(libusb_device_handle* h) {
  struct Chunk {
    std::uint16_t address, size;
  };
  // Every chunk size; chunks that start on, end on, and cross the part's 128-byte pages.
  const Chunk chunks[] = {{0x8000, 1}, {0x8010, 16}, {0x8100, 64}, {0x8200, 65}, {0x8300, 128},
                          {0x9000, 4096}, {0x807F, 2}, {0x8470, 64}, {0x857F, 130}, {0xA030, 4096}, {0xFFF0, 16}};
  unsigned seed = 1;
  for (const Chunk& c : chunks) {
    const std::string what = "0x" + [&] { char b[8]; std::snprintf(b, sizeof b, "%04X", c.address); return std::string(b); }() +
                             " size " + std::to_string(c.size);
    Bytes data(c.size);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(seed * 31 + i * 7 + (i >> 8));
    ++seed;
    const int written = Out(h, kEepromRequest, c.address, data);
    Check(written == c.size, "write " + what + " (got " + std::to_string(written) + ")");
    Bytes back(c.size);
    const int read = In(h, kEepromRequest, c.address, back);
    Check(read == c.size && back == data, "read back " + what + " (got " + std::to_string(read) + ")");
  }
}

// (A request longer than 4096 bytes never leaves the host here: usbfs refuses it.)
void StallChecks(libusb_device_handle* h) {
  Bytes some(8);
  Check(In(h, 0xA3, 0, some) == LIBUSB_ERROR_PIPE, "another vendor request stalls");
  Check(Out(h, kIdentityRequest, 0, {}) == LIBUSB_ERROR_PIPE, "the identity request as OUT stalls");
  Check(libusb_get_string_descriptor(h, 1, 0x0409, some.data(), static_cast<int>(some.size())) == LIBUSB_ERROR_PIPE,
        "a string descriptor stalls (the default device has none)");
  Check(In(h, kIdentityRequest, 0, some) == 8, "and the helper goes on answering");
}

// What the helper answers live equals what libusb read from sysfs when the device came.
void DescriptorChecks(libusb_device_handle* h) {
  libusb_device_descriptor held{};
  libusb_get_device_descriptor(libusb_get_device(h), &held);
  Bytes live(18);
  const int n = libusb_get_descriptor(h, LIBUSB_DT_DEVICE, 0, live.data(), static_cast<int>(live.size()));
  Check(n == 18, "the device descriptor, live");
  Check(n == 18 && (live[8] | live[9] << 8) == held.idVendor && (live[10] | live[11] << 8) == held.idProduct &&
            (live[12] | live[13] << 8) == held.bcdDevice,
        "the live device descriptor has the ids the host holds");
  Bytes config(255);
  const int c = libusb_get_descriptor(h, LIBUSB_DT_CONFIG, 0, config.data(), static_cast<int>(config.size()));
  libusb_config_descriptor* heldConfig = nullptr;
  if (libusb_get_config_descriptor(libusb_get_device(h), 0, &heldConfig) == 0) {
    Check(c == heldConfig->wTotalLength, "the live configuration has the length the host holds");
    Check(c >= 18 && config[13] == heldConfig->interface[0].altsetting[0].bNumEndpoints, "and its endpoints");
    libusb_free_config_descriptor(heldConfig);
  }
  Check(libusb_set_configuration(h, 1) == 0, "SET_CONFIGURATION 1");
  Check(libusb_claim_interface(h, 0) == 0, "claiming interface 0");
  Check(libusb_set_interface_alt_setting(h, 0, 0) == 0, "SET_INTERFACE 0");
  Check(libusb_clear_halt(h, 0x86) == 0, "CLEAR_FEATURE(halt) on 0x86");
  libusb_release_interface(h, 0);
}

}  // namespace

int main() {
  libusb_context* context = nullptr;
  if (libusb_init(&context) != 0) return 2;
  libusb_device_handle* h = libusb_open_device_with_vid_pid(context, 0x04B4, 0x8613);
  if (!h) {
    std::printf("FAIL: no controller at 04b4:8613\n");
    return 1;
  }
  IdentityChecks(h);
  ChunkChecks(h);
  StallChecks(h);
  DescriptorChecks(h);
  libusb_close(h);
  libusb_exit(context);
  return vendor_checks::failures ? 1 : 0;
}
