// Drives the test firmwares from the host through libusb, as a lab's program would, and checks
// what they answer.
//   firmware_client ep0 ID  waits for ep0_vendor.c to come back as 1209:0001 with its own
//                           descriptors and strings, then its vendor requests, the bulk pipes,
//                           what it reads of the chip (ID: I2CS's ID bits it must see) and a
//                           device reset, and one after which it serves another descriptor
//   firmware_client state ID  only what ep0_vendor.c reads of the chip
//   firmware_client silent  ep0_vendor.c told to stop answering (0xB6), then a device reset: it
//                           fails in bounded time and the device leaves the bus
//   firmware_client default  a device reset of the bare chip's default device (04b4:8613)
//   firmware_client i2c N   the EEPROM requests of i2c_eeprom.c; N: the fewest polls a write
//                           must have taken (0 without the EEPROM's timing)
// Prints one line per failed check and exits 1 after any.
#include <fcntl.h>
#include <libusb-1.0/libusb.h>
#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tests/emulator/vendor_checks.h"

namespace {

using vendor_checks::Bytes;
using vendor_checks::Check;
constexpr unsigned kTimeoutMs = 2000;

int In(libusb_device_handle* h, std::uint8_t request, std::uint16_t value, Bytes& data) {
  return vendor_checks::VendorIn(h, request, value, data, kTimeoutMs);
}

int Out(libusb_device_handle* h, std::uint8_t request, std::uint16_t value, Bytes data) {
  return vendor_checks::VendorOut(h, request, value, std::move(data), kTimeoutMs);
}

// The descriptors libusb read (from the emulated kernel's sysfs record) are the code's own.
void DescriptorChecks(libusb_device_handle* h) {
  libusb_device_descriptor device{};
  Check(libusb_get_device_descriptor(libusb_get_device(h), &device) == 0 && device.bcdDevice == 0x1234,
        "the device descriptor is not the firmware's");
  libusb_config_descriptor* config = nullptr;
  Check(libusb_get_active_config_descriptor(libusb_get_device(h), &config) == 0 && config && config->bNumInterfaces == 1 &&
            config->interface[0].altsetting[0].bNumEndpoints == 2 &&
            config->interface[0].altsetting[0].endpoint[1].bEndpointAddress == 0x86,
        "the configuration is not the firmware's");
  if (config) libusb_free_config_descriptor(config);
}

void Ep0Checks(libusb_device_handle* h) {
  DescriptorChecks(h);
  // IN data: one short packet, exactly one full packet, and several packets with a short last.
  for (const std::size_t length : {5u, 64u, 200u}) {
    Bytes data(length);
    const int got = In(h, 0xB0, 0x30, data);
    Check(got == static_cast<int>(length), "0xB0 of " + std::to_string(length) + " bytes returned " + std::to_string(got));
    bool pattern = true;
    for (std::size_t i = 0; i < data.size(); ++i) pattern = pattern && data[i] == static_cast<unsigned char>(0x30 + i);
    Check(pattern, "0xB0 of " + std::to_string(length) + " bytes: not the firmware's pattern");
  }
  // OUT data the firmware keeps and reads back.
  Bytes sent(37);
  for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<unsigned char>(i * 7 + 1);
  Check(Out(h, 0xB1, 0, sent) == 37, "0xB1 with 37 bytes was not taken");
  Bytes back(64);
  const int got = In(h, 0xB2, 0, back);
  Check(got == 38 && back[0] == 37 && std::memcmp(back.data() + 1, sent.data(), 37) == 0,
        "0xB2 did not return the 37 bytes sent (" + std::to_string(got) + ")");
  Check(Out(h, 0xB1, 0, {}) == 0, "0xB1 without data was not taken");
  Check(In(h, 0xB2, 0, back) == 1 && back[0] == 0, "0xB2 after an empty 0xB1 keeps bytes");
  // A request the firmware does not know: its stall, and the endpoint answers again after it.
  Bytes none(4);
  Check(In(h, 0xB9, 0, none) == LIBUSB_ERROR_PIPE, "an unknown request was not stalled");
  // The device descriptor through SUDPTR, as the firmware serves it.
  Bytes descriptor(18);
  const int length = libusb_get_descriptor(h, LIBUSB_DT_DEVICE, 0, descriptor.data(), 18);
  Check(length == 18 && descriptor[8] == 0x09 && descriptor[9] == 0x12 && descriptor[12] == 0x34,
        "GET_DESCRIPTOR(device) did not return the firmware's descriptor (" + std::to_string(length) + ")");
  Bytes small(5);
  Check(In(h, 0xB0, 0x30, small) == 5, "the endpoint did not answer after the stall");
}

// A synchronous USBDEVFS_CONTROL, as fxload and libusb-0.1 programs send it, waits for the
// code's answer. The renumerated device came back at the same address.
void SyncControlChecks() {
  const int fd = open("/dev/bus/usb/001/002", O_RDWR);
  Check(fd >= 0, "the device node could not be opened");
  if (fd < 0) return;
  unsigned char data[20] = {};
  usbdevfs_ctrltransfer transfer{};
  transfer.bRequestType = 0xC0;
  transfer.bRequest = 0xB0;
  transfer.wValue = 0x10;
  transfer.wLength = sizeof data;
  transfer.timeout = kTimeoutMs;
  transfer.data = data;
  const int got = ioctl(fd, USBDEVFS_CONTROL, &transfer);
  Check(got == static_cast<int>(sizeof data) && data[0] == 0x10 && data[19] == 0x23,
        "a synchronous control request did not get the code's answer (" + std::to_string(got) + ")");
  close(fd);
}

// The bulk pipes the code drives: each packet comes back reversed, a full 512-byte one too, and
// an IN before its OUT waits for it.
void BulkChecks(libusb_device_handle* h) {
  Check(libusb_claim_interface(h, 0) == 0, "interface 0 could not be claimed");
  for (const std::size_t length : {1u, 100u, 512u}) {
    Bytes sent(length), back(512);
    for (std::size_t i = 0; i < length; ++i) sent[i] = static_cast<unsigned char>(i * 3);
    int moved = 0;
    Check(libusb_bulk_transfer(h, 0x02, sent.data(), static_cast<int>(length), &moved, kTimeoutMs) == 0 &&
              moved == static_cast<int>(length),
          "bulk OUT of " + std::to_string(length) + " bytes");
    const int result = libusb_bulk_transfer(h, 0x86, back.data(), 512, &moved, kTimeoutMs);
    back.resize(static_cast<std::size_t>(moved));
    Check(result == 0 && back == Bytes(sent.rbegin(), sent.rend()),
          "bulk IN after " + std::to_string(length) + " bytes: not them reversed");
  }
  Bytes nothing(512);
  int moved = 0;
  Check(libusb_bulk_transfer(h, 0x86, nothing.data(), 512, &moved, 200) == LIBUSB_ERROR_TIMEOUT,
        "a bulk IN with nothing sent did not wait");
  libusb_release_interface(h, 0);
}

// The strings the device descriptor names: through libusb from the code, and in the sysfs
// record its enumeration made (UTF-8 there, '?' for what is not ASCII through libusb's ASCII
// reading). The serial number's string stalls: the enumeration went on without it, and sysfs
// has no serial attribute.
void StringChecks(libusb_device_handle* h) {
  struct Case {
    std::uint8_t index;
    const char* attribute;
    const char* text;   // nothing: no attribute, and the request stalls
    const char* ascii;
  };
  const Case cases[] = {{1, "manufacturer", "QM520 test bench", "QM520 test bench"},
                        {2, "product", "\u00b5-controller test", "?-controller test"},
                        {4, "serial", nullptr, nullptr}};
  for (const Case& c : cases) {
    unsigned char text[64] = {};
    const int length = libusb_get_string_descriptor_ascii(h, c.index, text, sizeof text);
    const std::string got(reinterpret_cast<char*>(text), static_cast<std::size_t>(std::max(length, 0)));
    Check(c.ascii ? length >= 0 && got == c.ascii : length == LIBUSB_ERROR_PIPE,
          std::string("string ") + std::to_string(c.index) + " through libusb: " + std::to_string(length) + " \"" + got + "\"");
    std::ifstream file(std::string("/sys/bus/usb/devices/1-1/") + c.attribute);
    const std::string sysfs((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    Check(c.text ? file.is_open() && sysfs == std::string(c.text) + "\n" : !file.is_open(),
          std::string("sysfs ") + c.attribute + ": \"" + sysfs + "\"");
  }
}

// What the code reads of the chip: [bus resets, high-speed grants, USBCS, I2CS & 0x18, REVCTL].
Bytes ChipState(libusb_device_handle* h) {
  Bytes state(5);
  Check(In(h, 0xB3, 0, state) == 5, "0xB3 did not answer");
  return state;
}

void ChipStateChecks(libusb_device_handle* h, unsigned id) {
  const Bytes state = ChipState(h);
  Check(state[0] >= 1 && state[1] == state[0], "bus resets " + std::to_string(state[0]) + ", high-speed grants " +
                                                   std::to_string(state[1]) + ": a grant after each reset");
  Check(state[2] & 0x80, "USBCS.HSM is not set after the reset");
  Check(state[3] == id, "I2CS's ID bits read " + std::to_string(state[3]) + ", not " + std::to_string(id));
  Check(state[4] == 0x03, "REVCTL read " + std::to_string(state[4]) + " after 0xFF was written, not 0x03");
}

// Both autopointers copy the configuration descriptor into EP0BUF; each moves as AUTOPTRSETUP says.
void AutopointerChecks(libusb_device_handle* h) {
  static const unsigned char config[32] = {9, 2, 32, 0, 1, 1, 0, 0x80, 50, 9, 4, 0, 0, 2, 0xFF, 0,
                                           0, 0, 7, 5, 0x02, 2, 0x00, 0x02, 0, 7, 5, 0x86, 2, 0x00, 0x02, 0};
  struct Case {
    std::uint16_t fixedSecond;
    std::size_t count;
  };
  for (const Case c : {Case{0, 32}, Case{0, 1}, Case{1, 5}}) {
    Bytes data(c.count + 2);
    const int got = In(h, 0xB4, c.fixedSecond, data);
    const std::string what = "the autopointers' copy of " + std::to_string(c.count) + (c.fixedSecond ? " to one byte" : "");
    Check(got == static_cast<int>(c.count + 2), what + ": " + std::to_string(got) + " bytes");
    if (got != static_cast<int>(c.count + 2)) continue;
    const bool copied = c.fixedSecond ? data[0] == config[c.count - 1] : std::memcmp(data.data(), config, c.count) == 0;
    Check(copied && data[c.count] == c.count && data[c.count + 1] == (c.fixedSecond ? 0 : c.count), what);
  }
}

// libusb_reset_device: a bus reset the code sees (URES, then HSGRANT), the same device after
// its enumeration, and its requests answered as before.
void ResetChecks(libusb_device_handle* h) {
  const Bytes before = ChipState(h);
  const int reset = libusb_reset_device(h);
  Check(reset == 0, std::string("libusb_reset_device failed: ") + libusb_error_name(reset));
  const Bytes after = ChipState(h);
  Check(after[0] == before[0] + 1 && after[1] == before[1] + 1 && (after[2] & 0x80),
        "after the reset: bus resets " + std::to_string(after[0]) + ", grants " + std::to_string(after[1]) + " (before " +
            std::to_string(before[0]) + ", " + std::to_string(before[1]) + ")");
  DescriptorChecks(h);
  Bytes small(5);
  Check(In(h, 0xB0, 0x30, small) == 5 && small[4] == 0x34, "a vendor request after the reset");
}

// A reset after which the code serves another device descriptor: libusb reports the device gone
// (the kernel's ENODEV), and it comes back as the new device at the same address.
libusb_device_handle* ChangedDeviceResetChecks(libusb_context* context, libusb_device_handle* h) {
  Check(Out(h, 0xB5, 0x56, {}) == 0, "0xB5 was not taken");
  const int reset = libusb_reset_device(h);
  Check(reset == LIBUSB_ERROR_NOT_FOUND,
        std::string("a reset that brought another descriptor was not reported: ") + libusb_error_name(reset));
  libusb_close(h);
  h = nullptr;
  for (int attempt = 0; attempt < 100 && !h; ++attempt) {
    libusb_device** list = nullptr;
    const ssize_t count = libusb_get_device_list(context, &list);
    for (ssize_t i = 0; i < count && !h; ++i) {
      libusb_device_descriptor device{};
      if (libusb_get_device_descriptor(list[i], &device) == 0 && device.idVendor == 0x1209 && device.bcdDevice == 0x1256)
        libusb_open(list[i], &h);
    }
    libusb_free_device_list(list, 1);
    if (!h) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  Check(h != nullptr, "the device did not come back with bcdDevice 0x1256");
  Bytes small(5);
  if (h) Check(In(h, 0xB0, 0x30, small) == 5, "a vendor request to the device that came back");
  return h;
}

// A reset after which the code answers nothing: the enumeration fails within its requests'
// timeouts (well inside the kernel's 15 s reset wait), libusb reports the device gone, and it
// stays off the bus.
void SilentResetChecks(libusb_context* context, libusb_device_handle* h) {
  Check(Out(h, 0xB6, 0, {}) == 0, "0xB6 was not taken");
  const auto start = std::chrono::steady_clock::now();
  const int reset = libusb_reset_device(h);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  std::printf("the reset of the silent code ended after %lld ms: %s\n", static_cast<long long>(took.count()),
              libusb_error_name(reset));
  Check(reset == LIBUSB_ERROR_NOT_FOUND,
        std::string("a reset that the code left unanswered was not reported: ") + libusb_error_name(reset));
  Check(took < std::chrono::seconds(10), "the reset of the silent code took " + std::to_string(took.count()) + " ms");
  libusb_device** list = nullptr;
  const ssize_t count = libusb_get_device_list(context, &list);
  for (ssize_t i = 0; i < count; ++i) {
    libusb_device_descriptor device{};
    Check(libusb_get_device_descriptor(list[i], &device) != 0 || device.idVendor != 0x1209,
          "the silent code's device is still on the bus");
  }
  if (count >= 0) libusb_free_device_list(list, 1);
}

// The bare chip's default device takes a reset and answers as before: its descriptor, 0xA0.
void DefaultDeviceResetChecks(libusb_device_handle* h) {
  Bytes ram(4);
  const auto readRam = [&] {
    return libusb_control_transfer(h, 0xC0, 0xA0, 0x0000, 0, ram.data(), 4, kTimeoutMs);
  };
  Check(readRam() == 4, "0xA0 before the reset");
  Check(libusb_reset_device(h) == 0, "libusb_reset_device of the default device failed");
  Check(readRam() == 4, "0xA0 after the reset");
  libusb_device_descriptor device{};
  Check(libusb_get_device_descriptor(libusb_get_device(h), &device) == 0 && device.idProduct == 0x8613,
        "the default device's descriptor after the reset");
}

void I2cChecks(libusb_device_handle* h, unsigned fewestPolls) {
  Bytes page(32);
  for (std::size_t i = 0; i < page.size(); ++i) page[i] = static_cast<unsigned char>(0xA0 ^ i);
  Check(Out(h, 0xC0, 0x1234, page) == 32, "0xC0: the page write was not taken");
  Bytes polls(2);
  Check(In(h, 0xC2, 0, polls) == 2, "0xC2 did not answer");
  const unsigned count = polls[0] | polls[1] << 8;
  Check(count >= fewestPolls, "the write took " + std::to_string(count) + " polls, fewer than " + std::to_string(fewestPolls));
  Bytes read(32);
  Check(In(h, 0xC1, 0x1234, read) == 32 && read == page, "0xC1 did not read back the page written");
  // One byte across the write's end: the part reads on from its counter.
  Bytes one(1);
  Check(In(h, 0xC1, 0x1253, one) == 1 && one[0] == page[31], "0xC1 of one byte is not the page's last");
  // The page wraps: 4 bytes at the last 2 of a 128-byte page land on its start.
  Check(Out(h, 0xC0, 0x207E, {1, 2, 3, 4}) == 4, "0xC0: the wrapping write was not taken");
  Bytes wrapped(2);
  Check(In(h, 0xC1, 0x2000, wrapped) == 2 && wrapped == Bytes({3, 4}), "the page write did not wrap within its page");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string mode = argv[1];
  const bool ours = mode == "ep0" || mode == "state" || mode == "silent";
  const std::uint16_t vendor = ours ? 0x1209 : 0x04B4, product = ours ? 0x0001 : 0x8613;
  const unsigned number = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 0;
  libusb_context* context = nullptr;
  libusb_device_handle* h = nullptr;
  // The renumerated device comes back after its enumeration: look again for up to 5 s, a fresh
  // context each time as a program started then would.
  for (int attempt = 0; attempt < 100 && !h; ++attempt) {
    if (libusb_init(&context) != 0) return 1;
    h = libusb_open_device_with_vid_pid(context, vendor, product);
    if (!h) {
      libusb_exit(context);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  if (!h) {
    std::printf("FAIL: no %04x:%04x to open\n", vendor, product);
    return 1;
  }
  if (mode == "ep0") {
    Ep0Checks(h);
    StringChecks(h);
    BulkChecks(h);
    SyncControlChecks();
    ChipStateChecks(h, number);
    AutopointerChecks(h);
    ResetChecks(h);
    BulkChecks(h);
    h = ChangedDeviceResetChecks(context, h);
  } else if (mode == "state") {
    ChipStateChecks(h, number);
  } else if (mode == "silent") {
    SilentResetChecks(context, h);
  } else if (mode == "default") {
    DefaultDeviceResetChecks(h);
  } else if (mode == "i2c") {
    I2cChecks(h, number);
  } else {
    return 2;
  }
  if (h) libusb_close(h);
  libusb_exit(context);
  return vendor_checks::failures ? 1 : 0;
}
