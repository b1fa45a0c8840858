// Another program: claims interface 0 of the first 04b4:8613 device through its own libusb and
// lets go again. Exit status 0: claimed; 3: busy (someone holds the claim); 1: anything else.
// Started by the tests with the emulator's environment, so it sees the emulated bus.
#include <libusb.h>

#include <cstdio>

int main() {
  libusb_context* context = nullptr;
  if (libusb_init(&context) != LIBUSB_SUCCESS) return 1;
  int status = 1;
  if (libusb_device_handle* handle = libusb_open_device_with_vid_pid(context, 0x04b4, 0x8613)) {
    const int claimed = libusb_claim_interface(handle, 0);
    if (claimed == LIBUSB_SUCCESS) {
      status = 0;
      libusb_release_interface(handle, 0);
    } else if (claimed == LIBUSB_ERROR_BUSY) {
      status = 3;
    }
    libusb_close(handle);
  }
  libusb_exit(context);
  std::printf("claim probe: %s\n", status == 0 ? "claimed" : status == 3 ? "busy" : "failed");
  return status;
}
