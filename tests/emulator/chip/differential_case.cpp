#include "tests/emulator/chip/differential_case.h"

#include <cstdio>
#include <fstream>
#include <memory>

#include "emulator/chip/core/cpu8051.h"

namespace qm520emu::chip::test {
namespace {

// Code and data apart (a Harvard 8052), every other SFR a plain cell.
class SeparateMemoriesBus final : public ChipBus {
 public:
  SeparateMemoriesBus() { code_.fill(0xFF); }
  std::uint8_t FetchCode(std::uint16_t address) override { return code_[address]; }
  std::uint8_t ReadXdata(std::uint16_t address) override { return xdata_[address]; }
  void WriteXdata(std::uint16_t address, std::uint8_t value) override { xdata_[address] = value; }
  std::uint8_t ReadSfr(std::uint8_t address) override { return sfr_[address - 0x80]; }
  void WriteSfr(std::uint8_t address, std::uint8_t value) override { sfr_[address - 0x80] = value; }

  std::array<std::uint8_t, 0x10000> code_;
  std::array<std::uint8_t, 0x10000> xdata_{};
  std::array<std::uint8_t, 128> sfr_{};
};

}  // namespace

std::vector<std::string> Compare(const Snapshot& reference, const Snapshot& core, std::uint16_t xram_start) {
  std::vector<std::string> differences;
  char line[96];
  if (reference.pc != core.pc) {
    std::snprintf(line, sizeof line, "PC: s51 0x%04X, core 0x%04X", reference.pc, core.pc);
    differences.emplace_back(line);
  }
  for (unsigned i = 0; i < 256; ++i) {
    if (reference.iram[i] != core.iram[i]) {
      std::snprintf(line, sizeof line, "iram[0x%02X]: s51 0x%02X, core 0x%02X", i, reference.iram[i], core.iram[i]);
      differences.emplace_back(line);
    }
  }
  for (std::uint8_t address : kComparedSfrs) {
    std::uint8_t a = reference.sfr[address - 0x80], b = core.sfr[address - 0x80];
    if (address == 0x86) a &= 1, b &= 1;  // DPS: only SEL exists on the FX2
    if (a != b) {
      std::snprintf(line, sizeof line, "SFR 0x%02X: s51 0x%02X, core 0x%02X", address, a, b);
      differences.emplace_back(line);
    }
  }
  for (std::size_t i = 0; i < reference.xram.size() && i < core.xram.size(); ++i) {
    if (reference.xram[i] != core.xram[i]) {
      std::snprintf(line, sizeof line, "xram[0x%04zX]: s51 0x%02X, core 0x%02X", xram_start + i,
                    reference.xram[i], core.xram[i]);
      differences.emplace_back(line);
    }
  }
  return differences;
}

Snapshot RunOnCore(const DifferentialCase& c, std::array<unsigned, 256>* executed) {
  auto bus = std::make_unique<SeparateMemoriesBus>();
  std::copy(c.code.begin(), c.code.end(), bus->code_.begin());
  for (const auto& [at, bytes] : c.code_elsewhere) std::copy(bytes.begin(), bytes.end(), bus->code_.begin() + at);
  std::copy(c.xram.begin(), c.xram.end(), bus->xdata_.begin() + c.xram_start);
  Cpu8051 core(*bus);
  core.InternalRam() = c.iram;
  for (auto [address, value] : c.sfrs) core.SetSfr(address, value);
  for (unsigned i = 0; i < c.steps; ++i) {
    if (executed) ++(*executed)[bus->code_[core.Pc()]];
    core.Step();
  }
  Snapshot snapshot;
  snapshot.pc = core.Pc();
  snapshot.iram = core.InternalRam();
  for (unsigned address = 0x80; address < 0x100; ++address) {
    const auto a = static_cast<std::uint8_t>(address);
    snapshot.sfr[address - 0x80] = Cpu8051::OwnsSfr(a) ? core.Sfr(a) : bus->sfr_[address - 0x80];
  }
  snapshot.xram.assign(bus->xdata_.begin() + c.xram_start, bus->xdata_.begin() + c.xram_start + c.xram.size());
  return snapshot;
}

std::vector<std::uint8_t> ReadIntelHex(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::uint8_t> image;
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() < 11 || line[0] != ':') continue;
    auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(std::stoul(line.substr(1 + 2 * at, 2), nullptr, 16)); };
    const unsigned count = byte(0), address = byte(1) << 8 | byte(2), type = byte(3);
    if (type == 1) break;
    if (type != 0 || line.size() < 11 + 2 * count) continue;
    if (image.size() < address + count) image.resize(address + count, 0xFF);
    for (unsigned i = 0; i < count; ++i) image[address + i] = byte(4 + i);
  }
  return image;
}

}  // namespace qm520emu::chip::test
