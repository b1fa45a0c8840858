// Link names of the driver stand-in: "2qm5s-" and one instance character, '0' for the first
// controller up to 'p' for the 65th.
#pragma once

#include <cstddef>
#include <optional>

namespace ezusb {

inline constexpr char kLinkStem[] = "2qm5s-";
inline constexpr char kFirstInstance = '0';
inline constexpr char kLastInstance = 'p';

// The controller index a link name names, or nothing when no such link can exist.
std::optional<std::size_t> ControllerIndexOfLink(const char* name);

}  // namespace ezusb
