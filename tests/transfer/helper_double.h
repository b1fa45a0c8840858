// A helper double for the emulated chip: the answer a helper that writes whole EEPROM pages gives
// to qm520's identity request. Controller::SetHelperReply(kHelperIdentityRequest, answer) makes
// the loaded helper give it.
#pragma once

#include <cstdint>
#include <vector>

#include "updater/transfer/helper_identity.h"

inline std::vector<std::uint8_t> HelperIdentityAnswer(unsigned longestRequest, unsigned pageSize,
                                                      const char* tag = kHelperIdentityTag) {
  std::vector<std::uint8_t> answer(tag, tag + kHelperIdentityTagLength);
  for (const unsigned byte : {1u, 0u, longestRequest & 0xFF, longestRequest >> 8, pageSize & 0xFF, pageSize >> 8,
                              0x51u, 2u}) {
    answer.push_back(static_cast<std::uint8_t>(byte));
  }
  return answer;
}
