/*
 * Turns a link name into a controller index by checking the stem and then exactly one instance
 * character.
 */
#include "platform/ezusb/link_name.h"

#include <cstring>

namespace ezusb {

std::optional<std::size_t> ControllerIndexOfLink(const char* name) {
  constexpr std::size_t stemLength = sizeof kLinkStem - 1;
  if (name == nullptr || std::strncmp(name, kLinkStem, stemLength) != 0) return std::nullopt;
  const char instance = name[stemLength];
  if (instance < kFirstInstance || instance > kLastInstance || name[stemLength + 1] != '\0') {
    return std::nullopt;
  }
  // Characters past '9' count on in ASCII order: "2qm5s-A" gives 65 - 48 = 17.
  return static_cast<std::size_t>(instance - kFirstInstance);
}

}  // namespace ezusb
