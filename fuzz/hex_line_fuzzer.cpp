// Feeds arbitrary bytes as a HEX file to the line reader the RAM loader and qm520's check use
// (CStdioFile over a real file, each line cut at kHexLineReadLimit), then to the record scan.
// Invariants:
// - without a limit, the reader gives the file's lines: split at '\n', in text mode one '\r'
//   before the '\n' dropped, no empty line after a final '\n';
// - with a limit, every line shorter than the limit comes back whole, and the first longer one
//   as its first limit characters;
// - the limit changes no verdict: the scan through the cut lines delivers the same records and
//   stops at the same line for the same fault as a scan of the whole lines;
// - after SeekToBegin the file reads the same again (the loader counts first, then loads);
// - qm520's checksum check judges only lines the loader reads (its line is at most the scan's
//   last), and its line-end check finds a carriage return exactly when one is not before a '\n'.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/files/helper_checksums.h"
#include "fuzz/fuzz_check.h"
#include "platform/ui/file/afx_file.h"
#include "updater/transfer/intel_hex_record.h"

namespace {

struct ModelLine {
  std::string raw;  // as in the file, up to its '\n'
  bool ended = false;  // a '\n' follows
};

std::vector<ModelLine> SplitLines(std::string_view input) {
  std::vector<ModelLine> lines;
  for (std::size_t at = 0; at < input.size();) {
    const std::size_t end = input.find('\n', at);
    if (end == std::string_view::npos) {
      lines.push_back({std::string(input.substr(at)), false});
      break;
    }
    lines.push_back({std::string(input.substr(at, end - at)), true});
    at = end + 1;
  }
  return lines;
}

std::string AsRead(const ModelLine& line, bool text) {
  if (text && line.ended && !line.raw.empty() && line.raw.back() == '\r')
    return line.raw.substr(0, line.raw.size() - 1);
  return line.raw;
}

// The input as a file of its own: a memory file, opened by name as the passes open theirs.
const std::string& FileWith(const std::uint8_t* data, std::size_t size) {
  static const int fd = memfd_create("hex_line_fuzzer", MFD_CLOEXEC);
  static const std::string path = "/proc/self/fd/" + std::to_string(fd);
  FUZZ_CHECK(fd >= 0);
  FUZZ_CHECK(ftruncate(fd, 0) == 0);
  FUZZ_CHECK(size == 0 || pwrite(fd, data, size, 0) == static_cast<ssize_t>(size));
  return path;
}

std::vector<std::string> ReadAll(CStdioFile& file, std::size_t limit) {
  std::vector<std::string> lines;
  std::string line = "left from before";
  while (file.ReadString(line, limit)) {
    FUZZ_CHECK(line.size() <= limit);
    FUZZ_CHECK(line.find('\n') == std::string::npos);
    lines.push_back(line);
  }
  FUZZ_CHECK(line.empty());
  return lines;
}

void CheckWholeLines(const std::string& path, const std::vector<ModelLine>& model, bool text) {
  CStdioFile file;
  FUZZ_CHECK(file.Open(path.c_str(), CFile::modeRead | (text ? CFile::typeText : CFile::typeBinary)));
  const auto lines = ReadAll(file, std::string().max_size());
  FUZZ_CHECK(lines.size() == model.size());
  for (std::size_t i = 0; i < lines.size(); ++i) FUZZ_CHECK(lines[i] == AsRead(model[i], text));
}

void CheckCutLines(const std::string& path, const std::vector<ModelLine>& model, std::size_t limit) {
  CStdioFile file;
  FUZZ_CHECK(file.Open(path.c_str(), CFile::modeRead | CFile::typeText));
  const auto lines = ReadAll(file, limit);
  std::size_t i = 0;
  for (; i < model.size() && model[i].raw.size() < limit; ++i) {
    FUZZ_CHECK(i < lines.size());
    FUZZ_CHECK(lines[i] == AsRead(model[i], true));
  }
  if (i < model.size()) {
    FUZZ_CHECK(i < lines.size());
    FUZZ_CHECK(lines[i] == model[i].raw.substr(0, limit));
  } else {
    FUZZ_CHECK(lines.size() == model.size());
  }
}

struct ScanResult {
  HexScan scan;
  std::vector<HexRecord> records;
};

ScanResult Scan(const HexLineSource& nextLine) {
  ScanResult result;
  result.scan = ScanHexRecords(nextLine, [&](const HexRecord& record) { result.records.push_back(record); });
  return result;
}

bool SameRecord(const HexRecord& a, const HexRecord& b) {
  if (a.length != b.length || a.address != b.address || a.type != b.type) return false;
  for (std::size_t i = 0; i < a.length; ++i) {
    if (a.data[i] != b.data[i]) return false;
  }
  return true;
}

// The same verdict; a line too long may be told by fewer of its characters.
bool SameScan(const ScanResult& a, const ScanResult& b) {
  if (a.scan.lines != b.scan.lines || a.records.size() != b.records.size()) return false;
  for (std::size_t i = 0; i < a.records.size(); ++i) {
    if (!SameRecord(a.records[i], b.records[i])) return false;
  }
  if (a.scan.error.has_value() != b.scan.error.has_value()) return false;
  if (!a.scan.error) return true;
  const HexLineError& x = *a.scan.error;
  const HexLineError& y = *b.scan.error;
  if (x.fault != y.fault || x.line != y.line) return false;
  if (x.fault == HexFault::LineTooLong) return true;
  return x.needed == y.needed && x.length == y.length && x.position == y.position &&
         x.character == y.character && x.dataBytes == y.dataBytes;
}

void CheckHexVerdict(const std::string& path, const std::vector<ModelLine>& model) {
  std::size_t next = 0;
  const ScanResult whole = Scan([&](std::string& line) {
    if (next == model.size()) return false;
    line = AsRead(model[next++], true);
    return true;
  });

  // As the loader reads its file: exclusive, text mode, two passes.
  CStdioFile file;
  FUZZ_CHECK(file.Open(path.c_str(), CFile::modeRead | CFile::shareExclusive | CFile::typeText));
  const HexLineSource nextLine = [&file](std::string& line) { return file.ReadString(line, kHexLineReadLimit); };
  const ScanResult counted = Scan(nextLine);
  FUZZ_CHECK(SameScan(counted, whole));
  file.SeekToBegin();
  const ScanResult loaded = Scan(nextLine);
  FUZZ_CHECK(SameScan(loaded, counted));
  if (loaded.scan.error) {
    const std::string text = DescribeHexLineError("Vend_Ax.hex", *loaded.scan.error);
    FUZZ_CHECK(text.rfind("Vend_Ax.hex line " + std::to_string(loaded.scan.error->line) + ": ", 0) == 0);
  }
}

// The line a qm520 refusal names ("Vend_Ax.hex line N: ...").
int RefusedLine(const std::string& text) {
  const std::string prefix = "Vend_Ax.hex line ";
  FUZZ_CHECK(text.rfind(prefix, 0) == 0);
  return std::stoi(text.substr(prefix.size()));
}

void CheckQm520Checks(std::string_view input, const std::vector<ModelLine>& model) {
  std::size_t next = 0;
  const ScanResult whole = Scan([&](std::string& line) {
    if (next == model.size()) return false;
    line = AsRead(model[next++], true);
    return true;
  });
  if (const auto fault = qm520cli::CheckHelperChecksums(input, "Vend_Ax.hex")) {
    FUZZ_CHECK(RefusedLine(*fault) <= whole.scan.lines);
  }
  bool bareCr = false;
  for (std::size_t at = input.find('\r'); at != std::string_view::npos; at = input.find('\r', at + 1)) {
    if (at + 1 == input.size() || input[at + 1] != '\n') bareCr = true;
  }
  const auto lineEnds = qm520cli::CheckHelperLineEnds(input, "Vend_Ax.hex");
  FUZZ_CHECK(lineEnds.has_value() == bareCr);
  if (lineEnds) RefusedLine(*lineEnds);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string& path = FileWith(data, size);
  const auto model = SplitLines(input);
  CheckWholeLines(path, model, true);
  CheckWholeLines(path, model, false);
  CheckCutLines(path, model, kHexLineReadLimit);
  if (size > 0) CheckCutLines(path, model, 1 + data[0] % 32);
  CheckHexVerdict(path, model);
  CheckQm520Checks(input, model);
  return 0;
}
