// The driver's own settings: which vendor:product ids are controllers, and how long a transfer
// may take. Read from the environment once, like a driver's install file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace usb {

struct UsbId {
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  bool operator==(const UsbId&) const = default;
};

// An FX2 as its chip maker ships it, and as a controller with a blank EEPROM comes up.
inline constexpr UsbId kDefaultControllerId{0x04b4, 0x8613};
inline constexpr unsigned kDefaultTimeoutMs = 3000;

// Parses "vvvv:pppp,..." (hexadecimal). Malformed entries are skipped and named in
// `rejected`, comma-separated. Null or empty text gives the default table.
std::vector<UsbId> ParseIdTable(const char* text, std::string* rejected = nullptr);

inline constexpr unsigned kLongestTimeoutMs = 600000;

// Parses a number of milliseconds from 1 to kLongestTimeoutMs; anything else gives the default
// and, for text that is not empty, sets *rejected.
unsigned ParseTimeoutMs(const char* text, bool* rejected = nullptr);

// The table from QM520_USB_IDS (one stderr line names malformed entries), read on first use.
// A setting with no usable entry gives the default table, with a line that says so.
const std::vector<UsbId>& ControllerIds();
// The timeout from QM520_USB_TIMEOUT_MS (one stderr line when it is not a valid number), read
// on first use.
unsigned TransferTimeoutMs();

// For a program that carries its own copy of these settings beside the library's: reads both
// now (a malformed one is named here, once) and puts what the program goes on with in place of
// a malformed setting in the environment, where the library's copy, and the programs this one
// starts, read it without naming it again. Call it while the program has one thread.
void HandSettingsOn();

}  // namespace usb
