// Our helper firmware as the build makes it (firmware/helper, the Vend_Ax.hex that ships), for
// tests that load it: its Intel HEX text, and its code as one block from address 0 (the gaps
// between its records 0xFF), as a RAM load through 0xA0 puts it.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#ifndef QM520_HELPER_HEX
#error "QM520_HELPER_HEX names the helper firmware the build makes (tests/support/CMakeLists.txt)"
#endif

inline std::string HelperHexText() {
  std::ifstream in(QM520_HELPER_HEX);
  if (!in) throw std::runtime_error("cannot read " + std::string(QM520_HELPER_HEX));
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<std::uint8_t> HelperCodeImage() {
  std::vector<std::uint8_t> image;
  const std::string text = HelperHexText();
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line.size() < 11 || line[0] != ':') continue;
    auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(std::stoul(line.substr(1 + 2 * i, 2), nullptr, 16)); };
    const unsigned count = byte(0), address = byte(1) << 8 | byte(2), type = byte(3);
    if (type == 1) break;
    if (type != 0) continue;
    if (image.size() < address + count) image.resize(address + count, 0xFF);
    for (unsigned i = 0; i < count; ++i) image[address + i] = byte(4 + i);
  }
  return image;
}
