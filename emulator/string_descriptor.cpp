#include "emulator/string_descriptor.h"

#include <algorithm>

namespace qm520emu {
namespace {

constexpr std::uint8_t kStringType = 3;

void AppendUtf8(std::string& text, std::uint32_t unit) {
  if (unit < 0x80) {
    text += static_cast<char>(unit);
  } else if (unit < 0x800) {
    text += static_cast<char>(0xC0 | unit >> 6);
    text += static_cast<char>(0x80 | (unit & 0x3F));
  } else if (unit < 0x10000) {
    text += static_cast<char>(0xE0 | unit >> 12);
    text += static_cast<char>(0x80 | (unit >> 6 & 0x3F));
    text += static_cast<char>(0x80 | (unit & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | unit >> 18);
    text += static_cast<char>(0x80 | (unit >> 12 & 0x3F));
    text += static_cast<char>(0x80 | (unit >> 6 & 0x3F));
    text += static_cast<char>(0x80 | (unit & 0x3F));
  }
}

}  // namespace

std::optional<std::string> StringDescriptorText(const std::vector<std::uint8_t>& descriptor) {
  if (descriptor.size() < 2 || descriptor[1] != kStringType) return std::nullopt;
  const std::size_t end = std::min<std::size_t>(descriptor[0], descriptor.size()) & ~std::size_t{1};
  const auto unitAt = [&](std::size_t i) { return static_cast<std::uint32_t>(descriptor[i] | descriptor[i + 1] << 8); };
  std::string text;
  for (std::size_t i = 2; i + 1 < end; i += 2) {
    std::uint32_t unit = unitAt(i);
    if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < end && unitAt(i + 2) >= 0xDC00 && unitAt(i + 2) < 0xE000) {
      unit = 0x10000 + ((unit - 0xD800) << 10) + (unitAt(i + 2) - 0xDC00);
      i += 2;
    } else if (unit >= 0xD800 && unit < 0xE000) {
      unit = 0xFFFD;
    }
    AppendUtf8(text, unit);
  }
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace qm520emu
