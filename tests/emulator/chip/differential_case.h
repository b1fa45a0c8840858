// One run of a program, as both sdcc's simulator (s51) and our core can start it: the code, the
// internal RAM, the registers and a window of external RAM to start from, and how many
// instructions to execute. What each leaves behind is a Snapshot; Compare lists how two differ.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qm520emu::chip::test {

struct DifferentialCase {
  std::vector<std::uint8_t> code;  // from address 0; the rest of code memory reads 0xFF
  std::vector<std::pair<std::uint16_t, std::vector<std::uint8_t>>> code_elsewhere;  // more code, at these addresses
  std::array<std::uint8_t, 256> iram{};
  std::vector<std::pair<std::uint8_t, std::uint8_t>> sfrs;  // written in this order
  std::uint16_t xram_start = 0;
  std::vector<std::uint8_t> xram;  // the compared window of external RAM
  unsigned steps = 0;
};

struct Snapshot {
  // s51 ended the run before its steps were done (it stops on SP passing 0xFF, which an 8051
  // simply wraps): nothing to compare.
  bool stopped_early = false;
  std::uint16_t pc = 0;
  std::array<std::uint8_t, 256> iram{};
  std::array<std::uint8_t, 128> sfr{};  // 0x80..0xFF
  std::vector<std::uint8_t> xram;
};

// The 8052 SFRs both keep alike: ACC, B, PSW, SP, both data pointers and the selected one.
inline constexpr std::array<std::uint8_t, 9> kComparedSfrs{0xE0, 0xF0, 0xD0, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86};

// One line per difference (empty when the two agree).
std::vector<std::string> Compare(const Snapshot& reference, const Snapshot& core, std::uint16_t xram_start);

// The case on our core over a bus with separate code and data memories, as s51 has them; each
// opcode it executes counted in *executed when given.
Snapshot RunOnCore(const DifferentialCase& c, std::array<unsigned, 256>* executed = nullptr);

// The code image of an Intel HEX file (from 0, up to its highest byte); empty if unreadable.
std::vector<std::uint8_t> ReadIntelHex(const std::string& path);

}  // namespace qm520emu::chip::test
