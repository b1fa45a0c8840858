// A USB string descriptor's text as the kernel keeps it for sysfs (the manufacturer, product
// and serial attributes): its UTF-16LE code units as UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm520emu {

// The text of `descriptor` (bLength, bDescriptorType 3, the code units), read up to bLength or
// the bytes there are, whichever ends first; an odd last byte is dropped, a surrogate pair is
// one character and a lone surrogate U+FFFD. Nothing for what is not a string descriptor or
// holds no text (the kernel then makes no attribute).
std::optional<std::string> StringDescriptorText(const std::vector<std::uint8_t>& descriptor);

}  // namespace qm520emu
