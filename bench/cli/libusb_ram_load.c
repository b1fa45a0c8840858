/* The least a libusb program does for what qm520 verify does with a 16-byte image: find the
 * controller, open it, claim interface 0, hold the CPU, write the HEX file's bytes in merged
 * 0xA0 writes (contiguous records, at most 4096 bytes each, none across 0x4000 or 0xE000), let
 * the CPU run, open it again, ask the helper who it is (0xB0) and read 16 EEPROM bytes (0xA2).
 * No lock, no mark, no checks of the file or of the ids beyond the first match: the floor under
 * qm520's RAM load for qm520_ram_load_bench. Usage: qm520_libusb_ram_load FILE.hex */
#include <libusb.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { kWriteLimit = 4096, kTimeoutMs = 3000 };

static libusb_device_handle* OpenController(libusb_context* context) {
  libusb_device_handle* handle = libusb_open_device_with_vid_pid(context, 0x04b4, 0x8613);
  if (handle != NULL && libusb_claim_interface(handle, 0) != 0) {
    libusb_close(handle);
    return NULL;
  }
  return handle;
}

static int Write(libusb_device_handle* handle, unsigned address, unsigned char* data, unsigned length) {
  if (length == 0) return 0;
  const int sent = libusb_control_transfer(handle, 0x40, 0xA0, (uint16_t)address, 0, data, (uint16_t)length,
                                           kTimeoutMs);
  return sent == (int)length ? 0 : -1;
}

static unsigned Hex(const char* text, int digits) {
  char field[5] = {0};
  memcpy(field, text, (size_t)digits);
  return (unsigned)strtoul(field, NULL, 16);
}

static int Crosses(unsigned start, unsigned end) {
  return (start < 0x4000 && end > 0x4000) || (start < 0xE000 && end > 0xE000);
}

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  FILE* file = fopen(argv[1], "r");
  if (file == NULL) return 2;
  libusb_context* context = NULL;
  if (libusb_init(&context) != 0) return 1;
  libusb_device_handle* handle = OpenController(context);
  if (handle == NULL) return 1;
  unsigned char hold = 1, run = 0;
  int failed = Write(handle, 0xE600, &hold, 1);
  static unsigned char pending[kWriteLimit];
  unsigned start = 0, length = 0;
  char line[600];
  while (fgets(line, sizeof line, file) != NULL && line[0] == ':' && Hex(line + 7, 2) == 0) {
    const unsigned count = Hex(line + 1, 2), address = Hex(line + 3, 4);
    if (length > 0 && (address != start + length || length + count > kWriteLimit ||
                       Crosses(start, address + count))) {
      failed |= Write(handle, start, pending, length);
      length = 0;
    }
    if (length == 0) start = address;
    for (unsigned i = 0; i < count; ++i) pending[length++] = (unsigned char)Hex(line + 9 + 2 * i, 2);
  }
  failed |= Write(handle, start, pending, length);
  failed |= Write(handle, 0xE600, &run, 1);
  fclose(file);
  libusb_release_interface(handle, 0);
  libusb_close(handle);

  handle = OpenController(context);
  if (handle == NULL) return 1;
  unsigned char answer[24];
  libusb_control_transfer(handle, 0xC0, 0xB0, 0, 0, answer, sizeof answer, kTimeoutMs);
  if (libusb_control_transfer(handle, 0xC0, 0xA2, 0, 0, answer, 16, kTimeoutMs) != 16) failed = -1;
  libusb_release_interface(handle, 0);
  libusb_close(handle);
  libusb_exit(context);
  return failed != 0;
}
