/*
 * Reads the controller id table and the transfer timeout from the environment, and falls back to
 * defaults where a setting is absent or unusable. The two Parse functions only judge text and
 * report what they refuse; ControllerIds and TransferTimeoutMs call them, print the complaint and
 * keep the outcome for the life of the process, so a later change of the environment does not
 * reach them. HandSettingsOn writes the outcome back over a refused setting.
 */
#include "platform/usb_common/usb_settings.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace usb {
namespace {

// Takes one to four hex digits and nothing else, no sign, prefix or blank, so the result always
// fits 16 bits. "4b4" runs 4, 4*16+11=75, 75*16+4=1204, which is 0x04b4. On failure value is left
// as it was.
bool ParseHex16(std::string_view text, std::uint16_t& value) {
  if (text.empty() || text.size() > 4) return false;
  unsigned result = 0;
  for (const char c : text) {
    unsigned digit;
    if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
    else return false;
    result = result * 16 + digit;
  }
  value = static_cast<std::uint16_t>(result);
  return true;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

void SetEnvironment(const char* name, const std::string& value) {
#ifdef _WIN32
  _putenv_s(name, value.c_str());
#else
  setenv(name, value.c_str(), 1);
#endif
}

std::string IdTableText(const std::vector<UsbId>& table) {
  std::string text;
  for (const auto& id : table) {
    char entry[16];
    // Nine characters and the terminator, in the form ParseIdTable reads back.
    std::snprintf(entry, sizeof entry, "%04x:%04x", id.vendorId, id.productId);
    if (!text.empty()) text += ',';
    text += entry;
  }
  return text;
}

}  // namespace

// Unset or empty text gives the default table, but text with no usable entry, such as "," or
// "xyz", gives an empty one, which callers must handle. Blank entries are skipped without being
// reported. Blanks are trimmed around an entry, not around its colon, so "04b4 :8613" is rejected.
std::vector<UsbId> ParseIdTable(const char* text, std::string* rejected) {
  if (text == nullptr || *text == '\0') return {kDefaultControllerId};
  std::vector<UsbId> ids;
  std::string_view rest(text);
  while (true) {
    const auto comma = rest.find(',');
    // Without a further comma, comma is npos and substr takes all that is left, so the last entry
    // needs no case of its own.
    const std::string_view entry = Trim(rest.substr(0, comma));
    if (!entry.empty()) {
      const auto colon = entry.find(':');
      UsbId id;
      if (colon != std::string_view::npos && ParseHex16(entry.substr(0, colon), id.vendorId) &&
          ParseHex16(entry.substr(colon + 1), id.productId)) {
        ids.push_back(id);
      } else if (rejected != nullptr) {
        if (!rejected->empty()) rejected->append(",");
        rejected->append(entry);
      }
    }
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return ids;
}

unsigned ParseTimeoutMs(const char* text, bool* rejected) {
  if (rejected != nullptr) *rejected = false;
  if (text == nullptr || *text == '\0') return kDefaultTimeoutMs;
  // strtoul reports overflow through errno but never clears it, so an older error would make a
  // good number look refused.
  errno = 0;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 10);
  // "250ms" is refused because end stops at the m, and "abc" because end never moves. The minus
  // needs its own test, as strtoul accepts it and wraps the value to an unsigned one. Zero must
  // not pass: TransferTimeoutMs keeps 0 for "not read yet".
  if (errno != 0 || *end != '\0' || value == 0 || value > kLongestTimeoutMs || *text == '-') {
    if (rejected != nullptr) *rejected = true;
    return kDefaultTimeoutMs;
  }
  return static_cast<unsigned>(value);
}

const std::vector<UsbId>& ControllerIds() {
  static const std::vector<UsbId> ids = [] {
    std::string rejected;
    const char* text = std::getenv("QM520_USB_IDS");
    auto table = ParseIdTable(text, &rejected);
    // The table can be empty only when text is set and not empty, so text is not null in the
    // message below.
    if (table.empty()) {
      // A table that names no controller would make every controller "not attached".
      std::fprintf(stderr, "qm520 driver: QM520_USB_IDS: no usable entry in \"%s\" (expected vvvv:pppp in "
                   "hexadecimal, comma-separated); using the default table %04x:%04x\n", text,
                   kDefaultControllerId.vendorId, kDefaultControllerId.productId);
      return std::vector<UsbId>{kDefaultControllerId};
    }
    if (!rejected.empty()) {
      std::fprintf(stderr, "qm520 driver: QM520_USB_IDS: ignoring malformed entries \"%s\" "
                   "(expected vvvv:pppp in hexadecimal, comma-separated)\n", rejected.c_str());
    }
    return table;
  }();
  return ids;
}

// Kept without a static's guard: a thread of the library's caller that read it first while
// another thread forked would leave the child waiting for the guard forever. Threads that meet
// the first use at once each parse the same setting; one of them says it is rejected.
unsigned TransferTimeoutMs() {
  static std::atomic<unsigned> timeout{0};
  static std::atomic<bool> said{false};
  if (const unsigned known = timeout.load(std::memory_order_acquire); known != 0) return known;
  const char* text = std::getenv("QM520_USB_TIMEOUT_MS");
  bool rejected = false;
  const unsigned milliseconds = ParseTimeoutMs(text, &rejected);
  // The exchange lets just one of several racing threads print; all of them still store and return
  // the same value.
  if (rejected && !said.exchange(true)) {
    std::fprintf(stderr, "qm520 driver: QM520_USB_TIMEOUT_MS: ignoring \"%s\" (expected a whole "
                 "number of milliseconds from 1 to %u); using %u\n", text, kLongestTimeoutMs,
                 milliseconds);
  }
  timeout.store(milliseconds, std::memory_order_release);
  return milliseconds;
}

void HandSettingsOn() {
  bool timeoutRejected = false;
  // Parsed here only to learn whether the setting was refused, which TransferTimeoutMs does not
  // tell. A valid or unset variable is left untouched.
  ParseTimeoutMs(std::getenv("QM520_USB_TIMEOUT_MS"), &timeoutRejected);
  const unsigned milliseconds = TransferTimeoutMs();
  if (timeoutRejected) SetEnvironment("QM520_USB_TIMEOUT_MS", std::to_string(milliseconds));
  std::string idsRejected;
  const bool noUsableId = ParseIdTable(std::getenv("QM520_USB_IDS"), &idsRejected).empty();
  const auto& table = ControllerIds();
  // Both tests are needed: "," rejects nothing yet has no usable id, while "04b4:8613,xyz" has one
  // and is rewritten as "04b4:8613". A program started with this environment then reads a table
  // without the refused entries and has nothing to complain about.
  if (noUsableId || !idsRejected.empty()) SetEnvironment("QM520_USB_IDS", IdTableText(table));
}

}  // namespace usb
