// A helper double for the emulated chip: the answer a helper that writes whole EEPROM pages gives
// to qm520's identity request. Controller::SetHelperReply(kHelperIdentityRequest, answer) makes
// the loaded helper give it.
#pragma once

#include <cstdint>
#include <vector>

#include "updater/transfer/helper_identity.h"

inline std::vector<std::uint8_t> HelperIdentityAnswer(unsigned longestRequest, unsigned pageSize,
                                                      const char* tag = kHelperIdentityTag) {
  return {static_cast<std::uint8_t>(tag[0]), static_cast<std::uint8_t>(tag[1]),   static_cast<std::uint8_t>(tag[2]),
          static_cast<std::uint8_t>(tag[3]), 1,
          0,                                 static_cast<std::uint8_t>(longestRequest & 0xFF),
          static_cast<std::uint8_t>(longestRequest >> 8),
          static_cast<std::uint8_t>(pageSize & 0xFF), static_cast<std::uint8_t>(pageSize >> 8)};
}
