#include "updater/transfer/eeprom_image.h"

#include "updater/transfer/firmware_transfer.h"

bool OpenImage(CFile& image, const std::string& path) {
  return image.Open(path.c_str(), CFile::modeRead | CFile::shareExclusive | CFile::typeBinary);
}

std::string ImageTooLongMessage(std::uint64_t length, const char* consequence) {
  return std::string(kImageFile) + " has " + std::to_string(length) +
         " bytes; an EEPROM image has at most " + std::to_string(kMaxImageLength) + ".\n" +
         consequence;
}
