// The texts the emulated kernel puts into sysfs from the string descriptors code serves.
#include "emulator/string_descriptor.h"

#include <gtest/gtest.h>

namespace qm520emu {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Each case feeds raw descriptor bytes, bLength then type 3 then UTF-16 code units low byte first,
// and compares the UTF-8 result, or nullopt where no text can be had.
TEST(StringDescriptor, TextAsTheKernelKeepsIt) {
  struct Case {
    const char* name;
    Bytes descriptor;
    std::optional<std::string> text;
  };
  // The pair 3D D8 00 DE is D83D DE00, U+1F600; a surrogate alone becomes U+FFFD. The shorter of
  // bLength and the bytes present ends the text, and half a unit is dropped.
  const Case cases[] = {
      {"ASCII", {8, 3, 'i', 0, 'x', 0, 'o', 0}, "ixo"},
      {"two-byte UTF-8", {6, 3, 0xB5, 0, '-', 0}, "\xC2\xB5-"},
      {"three-byte UTF-8", {4, 3, 0xAC, 0x20}, "\xE2\x82\xAC"},
      {"a surrogate pair", {6, 3, 0x3D, 0xD8, 0x00, 0xDE}, "\xF0\x9F\x98\x80"},
      {"a lone high surrogate", {6, 3, 0x3D, 0xD8, 'a', 0}, "\xEF\xBF\xBD" "a"},
      {"a lone low surrogate", {4, 3, 0x00, 0xDE}, "\xEF\xBF\xBD"},
      {"bLength cuts the text", {4, 3, 'a', 0, 'b', 0}, "a"},
      {"fewer bytes than bLength", {10, 3, 'a', 0, 'b', 0}, "ab"},
      {"an odd last byte", {5, 3, 'a', 0, 'b'}, "a"},
      {"no text", {2, 3}, std::nullopt},
      {"not a string descriptor", {4, 2, 'a', 0}, std::nullopt},
      {"too short", {4}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(StringDescriptorText(c.descriptor), c.text) << c.name;
}

}  // namespace
}  // namespace qm520emu
