// A count with its unit, as the texts about images, records and transfers print one:
// "1 byte", "2 bytes", "0 records".
#pragma once

#include <cstddef>
#include <string>

namespace fx2image {

// unit is the singular; the plural adds an s.
inline std::string CountText(std::size_t count, const std::string& unit) {
  return std::to_string(count) + " " + unit + (count == 1 ? "" : "s");
}

}  // namespace fx2image
