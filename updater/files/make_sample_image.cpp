// Writes the sample EEPROM image that ships beside the updater: an 0xC2 boot image for the
// ids 04b4:8613 with device id 0x0102 (firmware version 1.2), holding a tiny 8051 program.
#include <cstdio>
#include <vector>

#include "emulator/emulator.h"

namespace {

// 0000: LJMP 0003h; 0003: MOV SP,#5Fh; 0006: SJMP $ (idle).
const std::vector<std::uint8_t> kFirmware{0x02, 0x00, 0x03, 0x75, 0x81, 0x5F, 0x80, 0xFE};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.iic\n", argv[0]);
    return 2;
  }
  const std::vector<std::uint8_t> image = qm520emu::MakeBootImage(0x04B4, 0x8613, 0x0102, kFirmware);
  std::FILE* out = std::fopen(argv[1], "wb");
  if (!out || std::fwrite(image.data(), 1, image.size(), out) != image.size() || std::fclose(out) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
