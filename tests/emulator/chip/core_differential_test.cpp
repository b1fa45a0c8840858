// Our 8051 core against sdcc's simulator: programs of our own built with sdcc, then random
// instruction streams, each run in both and compared (registers, internal RAM, the common SFRs,
// external RAM). Cycles and MPAGE are the FX2's own and stay out.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "emulator/chip/core/cpu8051.h"
#include "tests/emulator/chip/random_program.h"
#include "tests/emulator/chip/s51_session.h"

namespace qm520emu::chip::test {
namespace {

constexpr std::uint16_t kProgramXram = 0x3000;  // where the programs keep their data (sdcc --xram-loc)
constexpr unsigned kProgramStepLimit = 5'000'000;

std::vector<std::string> ProgramNames() {
  std::vector<std::string> names;
  std::stringstream list(QM520_CORE_PROGRAMS);
  for (std::string name; std::getline(list, name, ',');) names.push_back(name);
  return names;
}

void RequireS51() {
  if (std::string(QM520_S51).empty() || std::string(QM520_S51).find("NOTFOUND") != std::string::npos) {
    GTEST_FAIL() << "s51 (Debian's sdcc-ucsim) is not installed: bash tools/setup.sh installs it";
  }
}

std::string Describe(const std::vector<std::string>& differences) {
  std::string text;
  for (std::size_t i = 0; i < differences.size() && i < 12; ++i) text += "  " + differences[i] + "\n";
  if (differences.size() > 12) text += "  ... " + std::to_string(differences.size() - 12) + " more\n";
  return text;
}

// How many instructions the program takes to reach its closing `sjmp $`, on our core.
unsigned StepsToIdle(const DifferentialCase& c) {
  struct Bus final : ChipBus {
    std::vector<std::uint8_t> code;
    std::vector<std::uint8_t> xdata = std::vector<std::uint8_t>(0x10000);
    std::uint8_t FetchCode(std::uint16_t a) override { return a < code.size() ? code[a] : 0xFF; }
    std::uint8_t ReadXdata(std::uint16_t a) override { return xdata[a]; }
    void WriteXdata(std::uint16_t a, std::uint8_t v) override { xdata[a] = v; }
    std::uint8_t ReadSfr(std::uint8_t) override { return 0; }
    void WriteSfr(std::uint8_t, std::uint8_t) override {}
  } bus;
  bus.code = c.code;
  Cpu8051 core(bus);
  core.InternalRam() = c.iram;
  unsigned steps = 0;
  while (!core.Idling() && steps < kProgramStepLimit) {
    core.Step();
    ++steps;
  }
  return steps;
}

TEST(CoreDifferential, SdccProgramsEndAsInS51) {
  RequireS51();
  std::vector<DifferentialCase> cases;
  const auto names = ProgramNames();
  for (const std::string& name : names) {
    DifferentialCase c;
    c.code = ReadIntelHex(std::string(QM520_CORE_PROGRAM_DIR) + "/" + name + ".ihx");
    ASSERT_FALSE(c.code.empty()) << name << ".ihx missing: is sdcc installed?";
    c.xram_start = kProgramXram;
    c.xram.assign(0x800, 0);
    c.steps = StepsToIdle(c);
    ASSERT_LT(c.steps, kProgramStepLimit) << name << " never reached its closing loop on the core";
    cases.push_back(std::move(c));
  }
  std::string error;
  const auto reference = RunInS51(QM520_S51, cases, &error);
  ASSERT_TRUE(reference) << error;
  unsigned long steps = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto differences = Compare((*reference)[i], RunOnCore(cases[i]), kProgramXram);
    EXPECT_TRUE(differences.empty()) << names[i] << " after " << cases[i].steps << " instructions:\n" << Describe(differences);
    // The program did its work: something landed in external RAM.
    EXPECT_NE((*reference)[i].xram, std::vector<std::uint8_t>(0x800, 0)) << names[i];
    steps += cases[i].steps;
  }
  std::printf("sdcc programs: %zu, %lu instructions compared\n", cases.size(), steps);
}

// The first instruction after which the two differ, for the failure message.
std::string FirstDifference(const DifferentialCase& c) {
  std::vector<DifferentialCase> prefixes;
  for (unsigned steps = 0; steps <= c.steps; ++steps) {
    prefixes.push_back(c);
    prefixes.back().steps = steps;
  }
  std::string error;
  const auto reference = RunInS51(QM520_S51, prefixes, &error);
  if (!reference) return error;
  for (unsigned steps = 1; steps <= c.steps; ++steps) {
    const auto differences = Compare((*reference)[steps], RunOnCore(prefixes[steps]), c.xram_start);
    if (differences.empty() || (*reference)[steps].stopped_early) continue;
    const std::uint16_t pc = (*reference)[steps - 1].pc;
    char text[160];
    std::snprintf(text, sizeof text, "first at step %u, the instruction at 0x%04X:", steps, pc);
    std::string line = text;
    for (std::size_t k = pc; k < pc + 3u && k < c.code.size(); ++k) {
      std::snprintf(text, sizeof text, " %02X", c.code[k]);
      line += text;
    }
    line += "\n" + Describe(differences) + "code:";
    for (std::uint8_t byte : c.code) {
      std::snprintf(text, sizeof text, " %02X", byte);
      line += text;
    }
    return line;
  }
  return "no single step differs";
}

// Random streams in batches (one s51 process a batch), from fixed seeds so that a failure
// comes back the same.
class CoreRandomStreams : public testing::TestWithParam<unsigned> {};

TEST_P(CoreRandomStreams, EndAsInS51) {
  RequireS51();
  // QM520_CORE_STREAMS runs more of them than the suite's default.
  const char* more = std::getenv("QM520_CORE_STREAMS");
  const unsigned kStreams = more ? static_cast<unsigned>(std::atoi(more)) : 120;
  constexpr unsigned kInstructions = 48, kSteps = 300;
  std::mt19937 random(GetParam());
  std::vector<DifferentialCase> cases;
  for (unsigned i = 0; i < kStreams; ++i) cases.push_back(RandomCase(random, kInstructions, kSteps));
  std::string error;
  const auto reference = RunInS51(QM520_S51, cases, &error);
  ASSERT_TRUE(reference) << error;
  unsigned mismatches = 0, stopped = 0;
  std::array<unsigned, 256> executed{};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    if ((*reference)[i].stopped_early) {
      ++stopped;
      continue;
    }
    const auto differences = Compare((*reference)[i], RunOnCore(cases[i], &executed), cases[i].xram_start);
    if (differences.empty()) continue;
    if (++mismatches <= 3) {
      ADD_FAILURE() << "stream " << i << " of seed " << GetParam() << " differs:\n" << Describe(differences)
                    << FirstDifference(cases[i]);
    }
  }
  EXPECT_EQ(mismatches, 0u);
  // Most streams must count: a generator whose streams s51 mostly stops would check nothing.
  EXPECT_LT(stopped, kStreams / 4);
  // And together they run every opcode but the ones left out.
  std::string never_run;
  for (unsigned op = 0; op < 256; ++op) {
    const bool left_out = op == 0xA5 || op == 0x22 || op == 0x32 || op == 0x73 || op == 0xE2 || op == 0xE3 ||
                          op == 0xF2 || op == 0xF3;
    if (!left_out && executed[op] == 0) never_run += " " + std::to_string(op);
  }
  EXPECT_EQ(never_run, "") << "opcodes no stream ran";
  std::printf("random streams: %u of %u steps each, %u compared, %u differing\n", kStreams, kSteps,
              kStreams - stopped, mismatches);
}

INSTANTIATE_TEST_SUITE_P(Seeds, CoreRandomStreams, testing::Values(1u, 2u, 3u, 4u, 5u));

}  // namespace
}  // namespace qm520emu::chip::test
