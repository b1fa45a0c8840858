/*
 * Turns the content of the EEPROM file and its sidecar into a controller's starting state;
 * returned text is an error, and nothing returned means success.
 */
#include "emulator/runner/saved_eeprom.h"

#include <algorithm>

#include "emulator/emulator.h"

namespace qm520emu {

std::string UserAreaFile(const std::string& eepromFile) { return eepromFile + ".user"; }

std::optional<std::string> EepromFromFile(const std::string& path, const std::optional<std::vector<std::uint8_t>>& content,
                                          std::vector<std::uint8_t>& eeprom) {
  eeprom.clear();
  if (!content) return std::nullopt;
  if (content->size() > kEepromSize) return path + " is larger than the 64 KiB EEPROM";
  eeprom = *content;
  // A shorter file keeps its length without padding; only an empty one is filled out, with 0xFF
  // throughout.
  if (eeprom.empty()) eeprom.assign(kEepromSize, 0xFF);
  return std::nullopt;
}

std::optional<std::string> UserAreaFromFile(const std::string& path, const std::optional<std::vector<std::uint8_t>>& content,
                                            std::optional<std::array<std::uint8_t, 8>>& userArea) {
  userArea.reset();
  if (!content) return std::nullopt;
  // emplace is needed to have an array to measure and fill, so a wrong size must reset it again.
  if (content->size() != userArea.emplace().size()) {
    userArea.reset();
    return path + " holds " + std::to_string(content->size()) + " bytes; the user EEPROM area has 8";
  }
  std::copy(content->begin(), content->end(), userArea->begin());
  return std::nullopt;
}

}  // namespace qm520emu
