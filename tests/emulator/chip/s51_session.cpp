/*
 * Runs all cases in a single s51 process: one script sets up, steps and dumps each case in turn,
 * and the text s51 prints is parsed back into one snapshot per case. The parser relies on the
 * order in which the script asks for things, so a change to the dump commands needs the matching
 * change in the reading loops. Code memory is carried from case to case, so the script erases what
 * the previous case left. A failure at any point gives up the whole batch, with the reason in
 * *error.
 */
#include "tests/emulator/chip/s51_session.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace qm520emu::chip::test {
namespace {

// Writes one command per 16 bytes: 20 bytes at 0x100 become a line for 0x100 with 16 values and
// one for 0x110 with 4. A count of zero writes nothing.
void SetMemory(std::ostream& script, const char* memory, unsigned start, const std::uint8_t* bytes, std::size_t count) {
  for (std::size_t at = 0; at < count; at += 16) {
    script << "set memory " << memory << " 0x" << std::hex << start + at;
    // Without the conversion to unsigned the stream would print the byte as a character.
    for (std::size_t i = at; i < count && i < at + 16; ++i) script << " 0x" << unsigned{bytes[i]};
    // Back to decimal, since the callers write their own numbers to the same stream without a
    // prefix.
    script << std::dec << "\n";
  }
}

// Lines of `dump /h`: "0xADDR b0 b1 ... b15 text".
bool ParseDumpLine(const std::string& line, unsigned address_digits, unsigned* address, std::uint8_t bytes[16]) {
  // With two address digits a line needs at least 52 characters, which keeps the reads below
  // within the string and its terminator. On false, *address and bytes may already have been
  // changed.
  if (line.size() < 2 + address_digits + 16 * 3 || line.compare(0, 2, "0x") != 0 || line[2 + address_digits] != ' ') return false;
  char* end = nullptr;
  *address = static_cast<unsigned>(std::strtoul(line.c_str() + 2, &end, 16));
  if (end != line.c_str() + 2 + address_digits) return false;
  for (unsigned i = 0; i < 16; ++i) {
    const char* at = line.c_str() + 3 + address_digits + 3 * i;
    // strtoul gives 0 for text that is no number, so the digits are checked first.
    if (!std::isxdigit(static_cast<unsigned char>(at[0])) || !std::isxdigit(static_cast<unsigned char>(at[1]))) return false;
    if (at[2] != ' ') return false;
    bytes[i] = static_cast<std::uint8_t>(std::strtoul(std::string(at, 2).c_str(), nullptr, 16));
  }
  return true;
}

// The address of a disassembly line: "0xPPPP  " and the instruction.
std::optional<unsigned> DisassemblyAddress(const std::string& line) {
  // The second space tells this line from a dump line with a four-digit address, which has a
  // byte's digit there.
  if (line.size() < 8 || line.compare(0, 2, "0x") != 0 || line.compare(6, 2, "  ") != 0) return std::nullopt;
  for (std::size_t i = 2; i < 6; ++i) {
    if (!std::isxdigit(static_cast<unsigned char>(line[i]))) return std::nullopt;
  }
  return static_cast<unsigned>(std::stoul(line.substr(2, 4), nullptr, 16));
}

}  // namespace

std::optional<std::vector<Snapshot>> RunInS51(const std::string& s51, const std::vector<DifferentialCase>& cases,
                                              std::string* error) {
  char directory[] = "/tmp/s51-differential-XXXXXX";
  // mkdtemp writes the folder's name over the X's, so the path has to be a writable array.
  if (mkdtemp(directory) == nullptr) {
    *error = "no temporary folder";
    return std::nullopt;
  }
  const std::string script_path = std::string(directory) + "/script", output_path = std::string(directory) + "/output";
  {
    // The stream lives in its own block so that the script is flushed and closed before s51 opens
    // it.
    std::ofstream script(script_path);
    std::size_t written = 0;  // code written by the case before: overwritten with 0xFF
    std::vector<std::pair<std::uint16_t, std::size_t>> written_elsewhere;
    for (const DifferentialCase& c : cases) {
      // After a case of 300 bytes, one of 200 writes 0xFF over bytes 200 to 299, so a stray jump
      // cannot run old code.
      std::vector<std::uint8_t> code(std::max(written, c.code.size()), 0xFF);
      std::copy(c.code.begin(), c.code.end(), code.begin());
      written = c.code.size();
      script << "reset\n";
      // Erasing comes before the new code is set, as the new code may use the same addresses.
      for (auto [at, size] : written_elsewhere) {
        const std::vector<std::uint8_t> erased(size, 0xFF);
        SetMemory(script, "rom", at, erased.data(), size);
      }
      written_elsewhere.clear();
      SetMemory(script, "rom", 0, code.data(), code.size());
      for (const auto& [at, bytes] : c.code_elsewhere) {
        SetMemory(script, "rom", at, bytes.data(), bytes.size());
        written_elsewhere.emplace_back(at, bytes.size());
      }
      SetMemory(script, "iram", 0, c.iram.data(), c.iram.size());
      SetMemory(script, "xram", c.xram_start, c.xram.data(), c.xram.size());
      for (auto [address, value] : c.sfrs) script << "set memory sfr " << unsigned{address} << " " << unsigned{value} << "\n";
      if (c.steps > 0) script << "step " << c.steps << "\n";
      script << "pc\ndump /h iram 0 0xff 16\ndump /h sfr 0x80 0xff 16\n";
      // The end address is inclusive: 0x200 bytes from 0 are dumped as 0 to 511.
      if (!c.xram.empty()) script << "dump /h xram " << c.xram_start << " " << c.xram_start + c.xram.size() - 1 << " 16\n";
    }
    script << "quit\n";
  }
  // Commands from -C, not stdin: fed on stdin, s51 echoes them out of step with its output.
  const std::string command = "'" + s51 + "' -b -t DS320 -C '" + script_path + "' < /dev/null > '" + output_path + "' 2>&1";
  const int status = std::system(command.c_str());
  std::ifstream output(output_path);
  std::vector<std::string> lines;
  // The whole output is held in memory, so the files can go before parsing starts, even when s51
  // failed.
  for (std::string line; std::getline(output, line);) lines.push_back(line);
  if (std::getenv("QM520_KEEP_S51_FILES") == nullptr) {  // kept for a look at what s51 said
    std::remove(script_path.c_str());
    std::remove(output_path.c_str());
    // rmdir takes only an empty folder, hence after both files.
    rmdir(directory);
  }
  if (status != 0) {
    *error = "s51 ended with status " + std::to_string(status);
    return std::nullopt;
  }

  // Each case leaves: its `pc` line (a disassembly line: "0xPPPP  ..."), 16 lines of internal
  // RAM, 8 of SFRs, then its external RAM.
  std::vector<Snapshot> snapshots;
  // Runs on through all cases and is never set back: each case starts reading where the one before
  // it ended.
  std::size_t at = 0;
  for (const DifferentialCase& c : cases) {
    Snapshot snapshot;
    std::optional<unsigned> pc;
    std::uint8_t bytes[16];
    unsigned address = 0;
    // The last disassembly line before the internal RAM's dump is the one `pc` printed.
    for (; at < lines.size() && !ParseDumpLine(lines[at], 2, &address, bytes); ++at) {
      if (const auto line_pc = DisassemblyAddress(lines[at])) pc = *line_pc;
      // "Stop at 0xPPPPPP: (109)" ends a completed step; any other reason stopped it early.
      if (lines[at].compare(0, 8, "Stop at ") == 0 && lines[at].find("(109)") == std::string::npos) {
        snapshot.stopped_early = true;
      }
    }
    if (!pc) {
      *error = "no PC in s51's output for case " + std::to_string(snapshots.size());
      return std::nullopt;
    }
    snapshot.pc = static_cast<std::uint16_t>(*pc);
    // Between the dumps, s51 repeats the command it runs.
    auto next_dump_line = [&](unsigned digits) {
      while (at < lines.size() && lines[at].compare(0, 5, "dump ") == 0) ++at;
      // Leaves `at` on the dump line itself; the loops below step past it once its bytes are
      // copied.
      return at < lines.size() && ParseDumpLine(lines[at], digits, &address, bytes);
    };
    // Rows 0 to 15 must carry addresses 0x00 to 0xF0, rows 16 to 23 addresses 0x80 to 0xF0.
    // Checking them catches a lost or repeated row.
    for (unsigned row = 0; row < 16 + 8; ++row, ++at) {
      if (!next_dump_line(2) ||
          address != (row < 16 ? row * 16 : 0x80 + (row - 16) * 16)) {
        *error = "s51's dump unreadable for case " + std::to_string(snapshots.size()) + " at: " +
                 (at < lines.size() ? lines[at] : std::string("the end"));
        return std::nullopt;
      }
      // snapshot.sfr starts at address 0x80, so the register at 0xE0 is at index 0x60.
      std::uint8_t* target = row < 16 ? &snapshot.iram[row * 16] : &snapshot.sfr[(row - 16) * 16];
      std::copy(bytes, bytes + 16, target);
    }
    // Without external RAM no dump was asked for, and this loop does not run.
    for (std::size_t offset = 0; offset < c.xram.size(); offset += 16, ++at) {
      if (!next_dump_line(4) || address != c.xram_start + offset) {
        *error = "s51's external RAM dump unreadable for case " + std::to_string(snapshots.size());
        return std::nullopt;
      }
      snapshot.xram.insert(snapshot.xram.end(), bytes, bytes + std::min<std::size_t>(16, c.xram.size() - offset));
    }
    snapshots.push_back(std::move(snapshot));
  }
  return snapshots;
}

}  // namespace qm520emu::chip::test
