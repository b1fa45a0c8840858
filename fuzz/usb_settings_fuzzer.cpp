// Feeds arbitrary text (up to its first NUL, as an environment variable holds it) to the
// driver's settings parsers. Invariants:
// - QM520_USB_IDS: each comma-separated entry, spaces and tabs around it left out, is taken
//   exactly when it is vvvv:pppp with one to four hexadecimal digits each, in order, with its
//   value; every other entry that is not empty is named in the rejected text, in order. The
//   table written out again reads back to itself, the rejected text to itself and no ids;
// - QM520_USB_TIMEOUT_MS: taken exactly when it is a whole decimal number from 1 to 600000
//   (what strtoul also takes: blanks before it, a '+'), else the default, rejected unless empty.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/usb_common/usb_settings.h"

namespace {

using usb::UsbId;

bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// vvvv:pppp with one to four hexadecimal digits each.
std::optional<UsbId> IdOf(std::string_view entry) {
  const auto colon = entry.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view vendor = entry.substr(0, colon), product = entry.substr(colon + 1);
  for (const std::string_view field : {vendor, product}) {
    if (field.empty() || field.size() > 4) return std::nullopt;
    for (const char c : field) {
      if (!IsHex(c)) return std::nullopt;
    }
  }
  return UsbId{static_cast<std::uint16_t>(std::stoul(std::string(vendor), nullptr, 16)),
               static_cast<std::uint16_t>(std::stoul(std::string(product), nullptr, 16))};
}

std::string_view Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

void CheckIdTable(const std::string& text) {
  std::string rejected = "left from before";
  rejected.clear();
  const auto ids = usb::ParseIdTable(text.c_str(), &rejected);
  if (text.empty()) {
    FUZZ_CHECK(ids == std::vector<UsbId>{usb::kDefaultControllerId} && rejected.empty());
    return;
  }
  std::vector<UsbId> expectedIds;
  std::string expectedRejected;
  for (std::size_t at = 0;;) {
    const auto comma = text.find(',', at);
    const std::string_view entry = Trimmed(std::string_view(text).substr(at, comma == std::string::npos ? std::string::npos : comma - at));
    if (!entry.empty()) {
      if (const auto id = IdOf(entry)) {
        expectedIds.push_back(*id);
      } else {
        if (!expectedRejected.empty()) expectedRejected += ',';
        expectedRejected += entry;
      }
    }
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  FUZZ_CHECK(ids == expectedIds);
  FUZZ_CHECK(rejected == expectedRejected);
  FUZZ_CHECK(usb::ParseIdTable(text.c_str()) == ids);  // no text to report into changes nothing

  std::string written;
  for (const auto& id : ids) {
    char entry[16];
    std::snprintf(entry, sizeof entry, "%s%04x:%04X", written.empty() ? "" : ",", id.vendorId, id.productId);
    written += entry;
  }
  if (!written.empty()) {
    std::string none;
    FUZZ_CHECK(usb::ParseIdTable(written.c_str(), &none) == ids && none.empty());
  }
  if (!rejected.empty()) {
    std::string again;
    FUZZ_CHECK(usb::ParseIdTable(rejected.c_str(), &again).empty() && again == rejected);
  }
}

void CheckTimeout(const std::string& text) {
  bool rejected = true;
  const unsigned milliseconds = usb::ParseTimeoutMs(text.c_str(), &rejected);
  if (text.empty()) {
    FUZZ_CHECK(milliseconds == usb::kDefaultTimeoutMs && !rejected);
    return;
  }
  std::size_t at = 0;
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  if (at < text.size() && text[at] == '+') ++at;
  const std::string digits = text.substr(at);
  bool whole = !digits.empty();
  for (const char c : digits) whole = whole && c >= '0' && c <= '9';
  unsigned long long value = 0;
  if (whole) {
    const auto significant = digits.find_first_not_of('0');
    whole = significant == std::string::npos || digits.size() - significant <= 7;
    if (whole) value = std::stoull(digits);
  }
  if (whole && value >= 1 && value <= usb::kLongestTimeoutMs) {
    FUZZ_CHECK(milliseconds == value && !rejected);
  } else {
    FUZZ_CHECK(milliseconds == usb::kDefaultTimeoutMs && rejected);
  }
  FUZZ_CHECK(usb::ParseTimeoutMs(text.c_str()) == milliseconds);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string value = text.substr(0, text.find('\0'));
  CheckIdTable(value);
  CheckTimeout(value);
  return 0;
}
