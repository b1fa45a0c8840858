// Feeds arbitrary bytes to the EEPROM image layout reader (qm520 image info, the update's image
// check and the emulated chip's boot all read images through it). Besides the sanitizers'
// checks: every record lies within the image, in order and end to end; a fault lies where the
// reading stopped; a well-formed image writes back, piece by piece, to the bytes it was read from.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fx2image/boot_image_layout.h"

namespace {

using namespace fx2image;

void Require(bool condition) {
  if (!condition) std::abort();
}

void PutBe16(std::vector<std::uint8_t>& out, unsigned value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

// The image as the layout says it is: header, load records, closing record.
std::vector<std::uint8_t> Rebuild(const ImageLayout& layout, const std::uint8_t* data) {
  std::vector<std::uint8_t> out{layout.marker,
                                static_cast<std::uint8_t>(layout.vendorId & 0xFF),
                                static_cast<std::uint8_t>(layout.vendorId >> 8),
                                static_cast<std::uint8_t>(layout.productId & 0xFF),
                                static_cast<std::uint8_t>(layout.productId >> 8),
                                static_cast<std::uint8_t>(layout.deviceId & 0xFF),
                                static_cast<std::uint8_t>(layout.deviceId >> 8),
                                layout.config};
  for (const LoadRecord& record : layout.records) {
    // The length word's bits 10-14 are not read; take them from the image.
    PutBe16(out, static_cast<unsigned>(data[record.offset] << 8 | data[record.offset + 1]));
    PutBe16(out, record.address);
    out.insert(out.end(), data + record.DataOffset(), data + record.DataOffset() + record.length);
  }
  if (layout.closing) {
    const ClosingRecord& closing = *layout.closing;
    PutBe16(out, static_cast<unsigned>(data[closing.offset] << 8 | data[closing.offset + 1]));
    PutBe16(out, closing.address);
    out.insert(out.end(), data + closing.offset + kRecordHeaderSize,
               data + closing.offset + kRecordHeaderSize + closing.length);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ImageLayout layout = ReadImageLayout(data, size);
  Require(layout.size == size);
  Require(layout.bootBytes <= size);

  std::size_t next = kHeaderSize;
  for (const LoadRecord& record : layout.records) {
    Require(record.offset == next);
    Require(record.DataOffset() + record.length <= size);
    Require(record.length <= kRecordLengthMask);
    next = record.DataOffset() + record.length;
  }
  if (layout.closing) {
    Require(layout.closing->offset == next);
    Require(layout.bootBytes == next + kRecordHeaderSize + layout.closing->length);
  }
  if (layout.Boots()) Require(layout.kind == ImageKind::BootImage && layout.closing->ReleasesCpu());

  if (layout.fault) {
    Require(layout.fault->offset <= size);
    Require(!DescribeFault(layout).empty());
    Require(FaultName(layout.fault->fault)[0] != '\0');
  } else {
    Require(layout.kind != ImageKind::Neither);
    Require(size <= kMaxImageSize);
    if (layout.kind == ImageKind::BootImage) {
      Require(layout.Boots());
      // RAM, or CPUCS's reset bit set (a clear one starts the CPU too early, a fault).
      for (const LoadRecord& record : layout.records) {
        const bool cpucs = IsCpucsRecord(record.address, record.length);
        Require(IsLoadableMemory(record.address, record.length) || cpucs);
        if (cpucs) Require((data[record.DataOffset()] & 0x01) != 0);
      }
      const std::vector<std::uint8_t> rebuilt = Rebuild(layout, data);
      Require(rebuilt.size() == layout.bootBytes);
      Require(std::equal(rebuilt.begin(), rebuilt.end(), data));
    } else {
      Require(layout.bootBytes == kHeaderSize && layout.records.empty() && !layout.closing);
    }
  }
  (void)DescribeKind(layout);
  (void)DescribeConfig(layout.config);
  return 0;
}
