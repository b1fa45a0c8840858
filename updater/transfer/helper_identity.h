// What the EEPROM passes of qm520 ask the helper firmware before they write or read: whether it
// is a helper that writes whole EEPROM pages and serves long reads, and with which sizes. Any
// other helper (one whose request stalls, or that answers something else) gets the 16-byte
// chunks every helper serves.
//
// The request: vendor, IN, kHelperIdentityRequest, wValue 0, wIndex 0, wLength
// kHelperIdentityLength. The answer of our helper (firmware/helper/), little-endian:
//   bytes 0-15   "QM520-USB helper", its identity
//   bytes 16, 17 its version, major and minor
//   bytes 18-19  the longest EEPROM request it serves (wLength), in bytes
//   bytes 20-21  the EEPROM page size it writes by, in bytes
//   byte  22     the EEPROM's I2C address; byte 23 its word-address length in bytes
// Bytes 22 and 23 are not needed here; an answer that stops after byte 21 is read all the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/win32/win32.h"

constexpr BYTE kHelperIdentityRequest = 0xB0;
constexpr WORD kHelperIdentityLength = 24;
inline constexpr char kHelperIdentityTag[] = "QM520-USB helper";
constexpr std::size_t kHelperIdentityTagLength = sizeof kHelperIdentityTag - 1;

struct HelperIdentity {
  BYTE versionMajor = 0;
  BYTE versionMinor = 0;
  WORD blockSize = 0;
  WORD pageSize = 0;
};

// Reads an answer; nothing when it is not one of ours (too short, another tag).
std::optional<HelperIdentity> ParseHelperIdentity(const BYTE* data, std::size_t length);

// The sizes the EEPROM passes use.
struct EepromBlocks {
  unsigned write = 16;  // aligned to its size, so that a block never crosses a page
  unsigned read = 16;
};

// What a helper that told its sizes gets: writes of min(page size, 64) bytes (a page size that is
// no power of two from 16 up gives nothing: 16-byte chunks would cross its pages as well) and
// reads of its longest request, at most 4096 bytes (what Linux's usbfs takes).
std::optional<EepromBlocks> BlocksFor(const HelperIdentity& identity);

// The request on the open link: up to length bytes of the answer into data, how many came into
// *received.
bool SendHelperIdentityRequest(BYTE* data, DWORD length, DWORD* received);

// Asks the helper on the open link for its sizes, once per pass; tells `fallback` (once for the
// whole object) when the helper gives none, and gives 16-byte chunks then.
class HelperBlockQuery {
 public:
  using Note = std::function<void(const std::string&)>;
  explicit HelperBlockQuery(Note fallback) : fallback_(std::move(fallback)) {}

  EepromBlocks Ask();

 private:
  Note fallback_;
  bool told_ = false;
};

// The one line a helper without block sizes is told with.
std::string HelperFallbackText();
