// The runner's --eeprom FILE and its FILE.user sidecar, judged from their content: what a
// controller starts from, or the one line that refuses the file. Pure: the runner reads the
// files, this says what they mean.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm520emu {

// The sidecar that keeps the 8-byte user EEPROM area (what qmWrEeprom writes) beside the EEPROM
// file, so that the EEPROM file stays the chip's 64 KiB as other tools read and write it.
std::string UserAreaFile(const std::string& eepromFile);

// The EEPROM a controller starts with, given the file's content (nothing: no such file, a new
// controller with the default image). An empty file is a blank EEPROM. A file larger than the
// EEPROM gives the error line, without the program's name.
std::optional<std::string> EepromFromFile(const std::string& path, const std::optional<std::vector<std::uint8_t>>& content,
                                          std::vector<std::uint8_t>& eeprom);

// The user area from the sidecar's content (nothing: no sidecar, the area stays as it is). Any
// size but 8 gives the error line.
std::optional<std::string> UserAreaFromFile(const std::string& path, const std::optional<std::vector<std::uint8_t>>& content,
                                            std::optional<std::array<std::uint8_t, 8>>& userArea);

}  // namespace qm520emu
