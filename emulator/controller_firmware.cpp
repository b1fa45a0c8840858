/*
 * Answers one command packet with one reply, changing only the state passed in. The first packet
 * byte selects the command and the rest are its parameters; a reply is either a single status byte
 * or a block of eight data bytes, except for the echo, which returns its parameter.
 */
#include "emulator/controller_firmware.h"

namespace qm520emu {
namespace {

enum Command : std::uint8_t {
  kEcho = 0x01,
  kReadUserEeprom = 0x02,
  kWriteUserEeprom = 0x03,
  kGoto = 0x04,
  kQuery = 0x05,
  kReset = 0x06,
  kStepDown = 0x07,
  kStepUp = 0x08,
  kZero = 0x09,
};

std::vector<std::uint8_t> Status(std::uint8_t status) { return {status}; }

}  // namespace

std::array<std::uint8_t, 8> DefaultInfoBlock(std::uint8_t major, std::uint8_t minor) {
  // Byte 0 doubles as the reply's status byte; 'Q', 5, 2, 0 name the board.
  return {kStatusOk, 'Q', 5, 2, 0, 0, major, minor};
}

std::vector<std::uint8_t> RunCommand(ControllerFirmwareState& state,
                                     const std::vector<std::uint8_t>& packet) {
  if (packet.empty()) return Status(kStatusFault);
  // The empty packet was answered above, so this cannot wrap below zero.
  const std::size_t parameters = packet.size() - 1;
  switch (packet[0]) {
    case kEcho:
      if (parameters < 1) return Status(kStatusFault);
      return {packet[1]};
    case kQuery:
      return {state.infoBlock.begin(), state.infoBlock.end()};
    case kReadUserEeprom:
      return {state.userEeprom.begin(), state.userEeprom.end()};
    case kWriteUserEeprom:
      // Needs 8 parameters, a packet of at least 9 bytes. A shorter one changes nothing, and bytes
      // past the eighth are ignored.
      if (parameters < state.userEeprom.size()) return Status(kStatusFault);
      for (std::size_t i = 0; i < state.userEeprom.size(); ++i) state.userEeprom[i] = packet[1 + i];
      return Status(kStatusOk);
    case kGoto:
      if (parameters < 1) return Status(kStatusFault);
      // One unsigned byte, so a goto reaches positions 0 to 255.
      state.position = packet[1];
      return Status(kStatusOk);
    case kReset:
    case kZero:
      state.position = 0;
      return Status(kStatusOk);
    case kStepDown:
      --state.position;
      return Status(kStatusOk);
    case kStepUp:
      ++state.position;
      return Status(kStatusOk);
    default:
      return Status(kStatusUnsupported);
  }
}

}  // namespace qm520emu
