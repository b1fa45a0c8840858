// Intel HEX lines for tests, with correct checksums unless a test spoils them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Adds up the length, both address bytes, the type and the data modulo 256, and appends the
// negated sum as the checksum.
inline std::string HexLine(std::uint16_t address, std::uint8_t type,
                           const std::vector<std::uint8_t>& data, bool upperCase = true) {
  const char* format = upperCase ? "%02X" : "%02x";
  // Room for two digits and the terminating NUL.
  char digits[3];
  std::uint8_t sum = static_cast<std::uint8_t>(data.size() + (address >> 8) + (address & 0xFF) + type);
  std::string line = ":";
  const auto put = [&](unsigned value) {
    std::snprintf(digits, sizeof digits, format, value & 0xFF);
    line += digits;
  };
  put(static_cast<unsigned>(data.size()));
  put(address >> 8);
  put(address & 0xFF);
  put(type);
  for (std::uint8_t byte : data) {
    put(byte);
    sum = static_cast<std::uint8_t>(sum + byte);
  }
  // All bytes of the record then add up to 0 modulo 256: address 0x0010 with the one data byte 2
  // sums to 0x13, so the checksum is ED.
  put(static_cast<std::uint8_t>(-sum));
  return line;
}

inline std::string DataLine(std::uint16_t address, const std::vector<std::uint8_t>& data) {
  return HexLine(address, 0x00, data);
}

inline const std::string kEndLine = ":00000001FF";

// The end also follows the last line; pass an empty one to leave it out.
inline std::string JoinLines(const std::vector<std::string>& lines, const char* end = "\n") {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}
