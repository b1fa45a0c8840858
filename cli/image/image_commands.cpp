/*
 * Reads an EEPROM image file and reports how it is laid out, without a device. RunImageInfo loads
 * the bytes through ReadImageFile, has them parsed into one ImageLayout and hands that to
 * PrintText or PrintJson, so both outputs rest on the same parse. The exit code is taken from the
 * layout after printing, which is why a faulty image is still described. ReadImageFile also serves
 * the image trial; because kExitOk is zero, its callers can pass any nonzero result straight on as
 * their exit code.
 */
#include "cli/image/image_commands.h"

#include <cstdio>
#include <vector>

#include "cli/files/update_files.h"
#include "fx2image/boot_image_layout.h"
#include "fx2image/count_text.h"

namespace qm520cli {

namespace {

using nlohmann::json;
using namespace fx2image;

// Far beyond any image: a larger file is not read whole only to be told too long.
constexpr std::size_t kReadLimit = 16 * 1024 * 1024;

// digits is a minimum width that pads with zeros and never cuts: 0xC2 with 2 digits gives 0xC2,
// while a value that needs five digits keeps them even when 4 are asked for.
std::string Hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*X", digits, value);
  return text;
}

std::string Offset(std::size_t offset) {
  char text[40];
  std::snprintf(text, sizeof text, "offset %zu (0x%04zX)", offset, offset);
  return text;
}

std::string RangeText(std::uint16_t address, std::uint16_t length) {
  // The end is inclusive, so address 0x0100 with length 3 ends at 0x0102. A zero length shows the
  // address as both ends, since length - 1u would wrap to a huge value. The sum is wider than 16
  // bits: 0xFFFF with length 2 ends at 0x10000 instead of wrapping to 0x0000.
  const unsigned last = address + (length ? length - 1u : 0u);
  return Hex(address, 4) + "-" + Hex(last, 4);
}

// Where a load record lands, when not in RAM.
const char* RecordPlace(const LoadRecord& record) {
  // RAM is tested first and gives an empty string, so PrintText can append the result to every
  // record line without a check.
  if (IsLoadableMemory(record.address, record.length)) return "";
  return IsCpucsRecord(record.address, record.length) ? " (CPUCS, its reset bit)" : " (outside RAM)";
}

const char* KindName(ImageKind kind) {
  switch (kind) {
    case ImageKind::IdsOnly: return "C0";
    case ImageKind::BootImage: return "C2";
    case ImageKind::Neither: break;
  }
  return "neither";
}

void PrintText(const CommandContext& ctx, const std::string& path, const ImageLayout& layout) {
  std::ostream& out = ctx.out;
  out << path << ": " << DescribeKind(layout) << "\n";
  // A recognised kind is not enough: the ids and the config byte are shown only when the file is
  // at least a whole header long.
  if (layout.kind != ImageKind::Neither && layout.size >= kHeaderSize) {
    char ids[80];
    std::snprintf(ids, sizeof ids, "%04x:%04x, device id 0x%04X", layout.vendorId, layout.productId,
                  layout.deviceId);
    out << "  enumerates as: " << ids << "\n";
    out << "  config byte: " << Hex(layout.config, 2) << ": " << DescribeConfig(layout.config) << "\n";
  }
  if (layout.kind == ImageKind::BootImage) {
    out << "  load records: " << layout.records.size() << ", " << CountText(layout.LoadedBytes(), "byte") << "\n";
    for (const LoadRecord& record : layout.records) {
      out << "    " << Offset(record.offset) << ": " << RangeText(record.address, record.length) << ", "
          << CountText(record.length, "byte") << RecordPlace(record) << "\n";
    }
    if (layout.closing) {
      const ClosingRecord& closing = *layout.closing;
      out << "  closing record: " << Offset(closing.offset) << ": " << CountText(closing.length, "byte") << " at " << Hex(closing.address, 4) << ", first " << Hex(closing.value, 2)
          << (closing.ReleasesCpu() ? ": CPUCS, starts the CPU" : ": does not start the CPU") << "\n";
    } else {
      out << "  closing record: none\n";
    }
  }
  out << "  size: " << layout.size << " of " << kMaxImageSize << " bytes";
  // Only a faultless image whose boot part ends before the file does gets this note, and the
  // comparison also keeps the subtraction from wrapping. With 100 bytes, 80 of them boot bytes, it
  // reports 80 read at power-on and 20 after them.
  if (layout.bootBytes > 0 && layout.bootBytes < layout.size && !layout.fault) {
    out << " (" << layout.bootBytes << " read at power-on, " << layout.size - layout.bootBytes << " after them)";
  }
  out << "\n";
  out << "  " << (layout.fault ? "fault: " + DescribeFault(layout) : std::string("well-formed")) << "\n" << std::flush;
}

void PrintJson(const CommandContext& ctx, const std::string& path, const ImageLayout& layout) {
  json document{{"command", "image info"}, {"file", path}, {"kind", KindName(layout.kind)},
                {"marker", layout.marker},  {"size", layout.size}, {"max_size", kMaxImageSize},
                {"well_formed", layout.WellFormed()}};
  if (layout.kind != ImageKind::Neither && layout.size >= kHeaderSize) {
    document["vendor_id"] = layout.vendorId;
    document["product_id"] = layout.productId;
    document["device_id"] = layout.deviceId;
    document["config"] = layout.config;
    document["config_words"] = DescribeConfig(layout.config);
    document["boot_bytes"] = layout.bootBytes;
  }
  if (layout.kind == ImageKind::BootImage) {
    json records = json::array();
    for (const LoadRecord& record : layout.records) {
      records.push_back({{"offset", record.offset},
                         {"address", record.address},
                         {"length", record.length},
                         {"in_ram", IsLoadableMemory(record.address, record.length)}});
    }
    document["records"] = records;
    document["loaded_bytes"] = layout.LoadedBytes();
    // Null comes first so that a boot image has the key even without a closing record. For the
    // other kinds, records, loaded_bytes and closing are absent altogether.
    document["closing"] = nullptr;
    if (layout.closing) {
      document["closing"] = {{"offset", layout.closing->offset},
                             {"address", layout.closing->address},
                             {"length", layout.closing->length},
                             {"value", layout.closing->value},
                             {"starts_cpu", layout.closing->ReleasesCpu()}};
    }
  }
  document["fault"] = nullptr;
  if (layout.fault) {
    document["fault"] = {{"name", FaultName(layout.fault->fault)},
                         {"offset", layout.fault->offset},
                         {"text", DescribeFault(layout)}};
  }
  ctx.Print(document);
}

}  // namespace

int ReadImageFile(const CommandContext& ctx, const std::string& path, std::vector<char>& content) {
  // One byte more than the limit is asked for, so a file of exactly kReadLimit bytes can be told
  // from a longer one, which comes back as kReadLimit + 1 bytes and is refused below.
  if (auto error = ReadWholeFile(path, content, kReadLimit + 1)) {
    ctx.Error(*error);
    return kExitBadFile;
  }
  if (content.size() > kReadLimit) {
    ctx.Error(path + ": more than " + std::to_string(kReadLimit) + " bytes; an EEPROM image has at most " +
              std::to_string(kMaxImageSize));
    return kExitBadFile;
  }
  return kExitOk;
}

int RunImageInfo(const CommandContext& ctx, const std::string& path) {
  std::vector<char> content;
  if (const int exit = ReadImageFile(ctx, path, content)) return exit;
  const ImageLayout layout = ReadImageLayout(reinterpret_cast<const std::uint8_t*>(content.data()), content.size());
  if (ctx.json) {
    PrintJson(ctx, path, layout);
  } else {
    PrintText(ctx, path, layout);
  }
  return layout.WellFormed() ? kExitOk : kExitBadFile;
}

}  // namespace qm520cli
