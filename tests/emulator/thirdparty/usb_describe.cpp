// Describes a device as a program sees it through libusb, one fact a line, for the tests of
// firmware of other projects to compare:
//   ids VVVV:PPPP
//   string manufacturer|product|serial TEXT   (read from the device, for each index it names)
//   interface N class C/S/P endpoints 0xAA bulk|interrupt|isochronous|control ...
//   usb_describe VVVV:PPPP
// waits up to 5 s for the device (a renumerating firmware comes back after its enumeration), a
// fresh libusb context each look as a program started then would. Exit status 3: not found.
#include <libusb-1.0/libusb.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

const char* TransferType(std::uint8_t attributes) {
  static const char* names[] = {"control", "isochronous", "bulk", "interrupt"};
  return names[attributes & 3];
}

void PrintString(libusb_device_handle* h, const char* name, std::uint8_t index) {
  if (index == 0) return;
  unsigned char text[256] = {};
  const int length = libusb_get_string_descriptor_ascii(h, index, text, sizeof text);
  if (length < 0) std::printf("string %s unreadable (%s)\n", name, libusb_error_name(length));
  else std::printf("string %s %.*s\n", name, length, reinterpret_cast<const char*>(text));
}

}  // namespace

int main(int argc, char** argv) {
  unsigned vendor = 0, product = 0;
  if (argc != 2 || std::sscanf(argv[1], "%4x:%4x", &vendor, &product) != 2) return 2;
  libusb_context* context = nullptr;
  libusb_device_handle* h = nullptr;
  for (int attempt = 0; attempt < 100 && !h; ++attempt) {
    if (libusb_init(&context) != 0) return 1;
    h = libusb_open_device_with_vid_pid(context, static_cast<std::uint16_t>(vendor), static_cast<std::uint16_t>(product));
    if (!h) {
      libusb_exit(context);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  if (!h) return 3;
  libusb_device_descriptor device{};
  libusb_get_device_descriptor(libusb_get_device(h), &device);
  std::printf("ids %04x:%04x\n", device.idVendor, device.idProduct);
  PrintString(h, "manufacturer", device.iManufacturer);
  PrintString(h, "product", device.iProduct);
  PrintString(h, "serial", device.iSerialNumber);
  libusb_config_descriptor* config = nullptr;
  if (libusb_get_active_config_descriptor(libusb_get_device(h), &config) == 0) {
    for (int i = 0; i < config->bNumInterfaces; ++i) {
      const libusb_interface_descriptor& interface = config->interface[i].altsetting[0];
      std::printf("interface %d class %d/%d/%d endpoints", interface.bInterfaceNumber, interface.bInterfaceClass,
                  interface.bInterfaceSubClass, interface.bInterfaceProtocol);
      for (int e = 0; e < interface.bNumEndpoints; ++e)
        std::printf(" 0x%02x %s", interface.endpoint[e].bEndpointAddress, TransferType(interface.endpoint[e].bmAttributes));
      std::printf("\n");
    }
    libusb_free_config_descriptor(config);
  }
  libusb_close(h);
  libusb_exit(context);
  return 0;
}
