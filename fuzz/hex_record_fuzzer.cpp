// Feeds arbitrary bytes to the HEX reader as a file of lines. Besides the sanitizers' checks,
// every record it accepts must read back to the digits of its line.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "updater/transfer/intel_hex_record.h"

namespace {

std::string UpperHexOf(const HexRecord& record) {
  char text[16];
  std::snprintf(text, sizeof text, "%02X%04X%02X", record.length, record.address, record.type);
  std::string digits = text;
  if (record.type == kHexDataRecordType) {
    for (std::size_t i = 0; i < record.length; ++i) {
      std::snprintf(text, sizeof text, "%02X", record.data[i]);
      digits += text;
    }
  }
  return digits;
}

void CheckReadsBack(std::string_view line, const HexRecord& record) {
  const std::string digits = UpperHexOf(record);
  if (line.size() < 1 + digits.size()) std::abort();
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(line[1 + i])) != digits[i]) std::abort();
  }
  if (record.type == kHexDataRecordType && record.length > kHexRecordBufferSize) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  // The input as one line.
  HexRecord record;
  if (!ParseHexRecord(input, 1, record)) CheckReadsBack(input, record);
  else (void)DescribeHexLineError("Vend_Ax.hex", *ParseHexRecord(input, 1, record));

  // The input as a file.
  std::vector<std::string_view> lines;
  for (std::size_t at = 0; at < input.size();) {
    const std::size_t end = input.find('\n', at);
    const std::size_t stop = end == std::string_view::npos ? input.size() : end;
    lines.push_back(input.substr(at, stop - at));
    at = stop + 1;
  }
  std::size_t next = 0;
  int delivered = 0;
  const HexScan scan = ScanHexRecords(
      [&](std::string& line) {
        if (next == lines.size()) return false;
        line.assign(lines[next++]);
        return true;
      },
      [&](const HexRecord& dataRecord) {
        CheckReadsBack(lines[static_cast<std::size_t>(delivered)], dataRecord);
        ++delivered;
      });
  // Every line read but the last was a delivered data record.
  if (scan.lines < delivered || scan.lines - delivered > 1) std::abort();
  if (scan.error) {
    if (scan.error->line < 1 || scan.error->line > scan.lines + 1) std::abort();
    (void)DescribeHexLineError("Vend_Ax.hex", *scan.error);
  }
  return 0;
}
