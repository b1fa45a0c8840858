// Writes the sample EEPROM image that ships beside the updater: an 0xC2 boot image for the
// ids 04b4:8613 with device id 0x0102 (firmware version 1.2), holding our stand-in controller
// firmware (emulator/stand_in_firmware.h), which the emulated controller boots.
#include <cstdio>
#include <vector>

#include "emulator/stand_in_firmware.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.iic\n", argv[0]);
    return 2;
  }
  const std::vector<std::uint8_t> image = qm520emu::MakeControllerImage({0x04B4, 0x8613, 1, 2, qm520emu::kSampleImageSize});
  std::FILE* out = std::fopen(argv[1], "wb");
  if (!out || std::fwrite(image.data(), 1, image.size(), out) != image.size() || std::fclose(out) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
