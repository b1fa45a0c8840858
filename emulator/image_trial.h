// An EEPROM image tried before it is written: booted on an emulated FX2 of its own, in this
// process (no device node, no umockdev), for a bounded time, and watched as a host would see
// it: whether it comes onto the bus, the descriptors and strings it enumerates with (read by the
// emulated kernel's enumeration), and whether it answers the controller's query on the bulk
// pipes the library uses (pipes 0 and 2: the first and third endpoints of interface 0).
//
// The chip is the emulator's: our stand-in controller firmware is modelled, any other code runs
// on the chip's 8051 core, an 0xC0 image is the chip's default device with the header's ids.
// Nothing but the chip is there: a real controller's firmware that waits for its board (a pin,
// a sensor) may never come onto the bus here, so not connecting tells nothing for certain.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm520emu {

enum class TrialRuns {
  DefaultDevice,     // no code: a blank or 0xC0 EEPROM, or neither kind of image
  StandInFirmware,   // our stand-in controller firmware (modelled)
  CodeOnCore,        // any other code, on the chip's core
};

struct TrialEndpoint {
  std::uint8_t address = 0;
  std::uint8_t attributes = 0;  // bits 0-1: control, isochronous, bulk, interrupt
  std::uint16_t maxPacket = 0;
  bool In() const { return (address & 0x80) != 0; }
};

struct TrialInterface {
  std::uint8_t number = 0;
  std::uint8_t alternate = 0;
  std::uint8_t interfaceClass = 0, subclass = 0, protocol = 0;
  std::vector<TrialEndpoint> endpoints;
};

struct TrialStrings {
  std::optional<std::string> manufacturer, product, serial;  // UTF-8; nothing: none, or not served
};

// The controller's query (command 0x05, an 8-byte reply on pipe 2) and what came of it.
struct TrialQuery {
  bool sent = false;       // pipes 0 (OUT) and 2 (IN) exist
  bool answered = false;   // an 8-byte reply with neither status 0x0D nor 0x11
  std::vector<std::uint8_t> reply;  // the bytes that came, if any
  std::string why;         // when not answered: what happened instead
};

struct TrialResult {
  TrialRuns runs = TrialRuns::DefaultDevice;
  bool connected = false;
  // Why it did not connect (the enumeration's failures in order, or the code's state).
  std::vector<std::string> notes;
  bool certainlyOff = false;  // the code can do nothing more on this chip (held, or idle for good)
  // Once connected: what it enumerated with.
  std::vector<std::uint8_t> deviceDescriptor, configDescriptor;
  std::uint16_t vendorId = 0, productId = 0, deviceId = 0;
  std::uint8_t configurationValue = 0;
  std::vector<TrialInterface> interfaces;
  TrialStrings strings;
  TrialQuery query;

  std::optional<std::pair<std::uint8_t, std::uint8_t>> Version() const {
    if (!query.answered) return std::nullopt;
    return std::make_pair(query.reply[6], query.reply[7]);
  }
};

// Boots image on a fresh emulated chip and watches it for at most `within` until it comes onto
// the bus (or can do nothing more); then, with askIt, sends the query, each transfer bounded by
// `requestTimeout` (without: only the descriptors and strings it enumerated with).
TrialResult TryImage(const std::vector<std::uint8_t>& image, std::chrono::milliseconds within, bool askIt = true,
                     std::chrono::milliseconds requestTimeout = std::chrono::milliseconds(1000));

// The interfaces of a configuration descriptor (all of them, every alternate setting).
std::vector<TrialInterface> ReadInterfaces(const std::vector<std::uint8_t>& config);

}  // namespace qm520emu
