/*
 * Turns the raw bytes of an EEPROM image into an ImageLayout, then words that layout for people.
 * ReadImageLayout judges the marker, then the header, and passes a boot image on to ReadRecords,
 * which walks the records until a closing record, the end of the bytes or a record that does not
 * fit. A fault is stored in the layout, not thrown, and a layout holds one at most: the one at the
 * lowest offset, or the first noted where offsets are equal. The Describe functions work from the
 * layout alone, so whatever their text needs has to be stored with the fault.
 */
#include "fx2image/boot_image_layout.h"

#include <cstdio>

#include "fx2image/count_text.h"

namespace fx2image {

namespace {

// The header's ids are stored low byte first, the records' words high byte first (Be16). Neither
// helper checks bounds: the caller makes sure that at + 1 is still inside the image.
std::uint16_t Le16(const std::uint8_t* data, std::size_t at) {
  return static_cast<std::uint16_t>(data[at] | data[at + 1] << 8);
}

std::uint16_t Be16(const std::uint8_t* data, std::size_t at) {
  return static_cast<std::uint16_t>(data[at] << 8 | data[at + 1]);
}

// Keeps the first fault: the records are read in order, so the first one found is the first by
// offset.
void Note(ImageLayout& layout, const ImageFaultAt& fault) {
  // Faults of one record share its offset, so between them the order of the calls decides:
  // reserved length bits are told before a record that runs past the end.
  if (!layout.fault) layout.fault = fault;
}

// Needs a complete header and bootBytes already set to its size; bootBytes grows only when a
// closing record is found. At the top of each pass at is no greater than size, so size - at cannot
// wrap.
void ReadRecords(const std::uint8_t* data, ImageLayout& layout) {
  const std::size_t size = layout.size;
  for (std::size_t at = kHeaderSize;;) {
    if (at == size) {
      Note(layout, {.fault = ImageFault::NoClosingRecord, .offset = at});
      return;
    }
    if (size - at < kRecordHeaderSize) {
      Note(layout, {.fault = ImageFault::RecordPastEnd, .offset = at, .length = kRecordHeaderSize});
      return;
    }
    const std::uint16_t lengthWord = Be16(data, at);
    const std::uint16_t address = Be16(data, at + 2);
    const auto length = static_cast<std::uint16_t>(lengthWord & kRecordLengthMask);
    // What the chip makes of such a word is not documented: named before anything read after
    // it, which would only be a guess at how the records go on.
    if (lengthWord & kRecordReservedBits) {
      Note(layout, {.fault = ImageFault::ReservedLengthBits, .offset = at, .address = address, .length = lengthWord});
    }
    // The header is known to fit by now, so the subtraction stays at zero or above. With at 8,
    // size 20 and a length of 16, 8 data bytes remain: the fault stores 4 + 16 = 20 bytes needed,
    // and DescribeFault tells that the image ends after 12.
    if (size - at - kRecordHeaderSize < length) {
      Note(layout, {.fault = ImageFault::RecordPastEnd, .offset = at, .address = address,
                    .length = kRecordHeaderSize + length});
      return;
    }
    if (lengthWord & kClosingRecordFlag) {
      // A closing record without data may end right at the image's end, so its value is set to 0
      // and no byte is read.
      const ClosingRecord closing{at, address, length, length ? data[at + kRecordHeaderSize] : std::uint8_t{0}};
      layout.closing = closing;
      // Bytes after the closing record are neither read nor counted. A 3-byte load record at 8
      // puts a one-byte closing record at 15, which gives 15 + 4 + 1 = 20.
      layout.bootBytes = at + kRecordHeaderSize + length;
      if (!closing.ReleasesCpu()) {
        Note(layout, {.fault = ImageFault::ClosingHoldsCpu, .offset = at, .address = address, .length = length,
                      .value = closing.value});
      }
      return;
    }
    // Added before it is judged, so the layout also lists records with a fault. The walk goes on
    // after such a fault because the length still tells where the next record starts.
    layout.records.push_back({at, address, length});
    // Tested first: the CPUCS branch reads the record's first data byte, which an empty record
    // does not have.
    if (length == 0) {
      // It loads nothing; what the chip's loader does with a record of no bytes is not
      // documented, so the image is not taken for one that boots as read.
      Note(layout, {.fault = ImageFault::ZeroLengthRecord, .offset = at, .address = address});
    } else if (IsCpucsRecord(address, length)) {
      // A set reset bit holds the CPU, held anyway while the loader runs; a clear one starts it
      // with the records after this one still to come.
      const std::uint8_t value = data[at + kRecordHeaderSize];
      if ((value & 0x01) == 0) {
        Note(layout, {.fault = ImageFault::CpuStartedEarly, .offset = at, .address = address, .length = length,
                      .value = value});
      }
    } else if (!IsLoadableMemory(address, length)) {
      Note(layout, {.fault = ImageFault::LoadOutsideMemory, .offset = at, .address = address, .length = length});
    }
    at += kRecordHeaderSize + length;
  }
}

std::string Offset(std::size_t offset) {
  char text[48];
  std::snprintf(text, sizeof text, "offset %zu (0x%04zX)", offset, offset);
  return text;
}

// The digit count is a minimum: 0x1E with 4 digits gives 0x001E, and a longer value is written in
// full.
std::string Hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*X", digits, value);
  return text;
}

std::string LoadableMemoryText() {
  std::string text;
  for (const auto& region : kLoadableMemory) {
    if (!text.empty()) text += ", ";
    text += std::string(region.name) + " " + Hex(region.first, 4) + "-" + Hex(region.last, 4);
  }
  return text;
}

}  // namespace

// The whole range has to lie in one region; one that spans two is refused even if they touch. The
// last address is kept wider than 16 bits so that it cannot wrap: 32 bytes at 0xFFF0 end at
// 0x1000F, not 0x000F. A length of 0 is judged as one byte.
bool IsLoadableMemory(std::uint16_t address, std::size_t length) {
  const std::size_t last = address + (length ? length - 1 : 0);
  for (const auto& region : kLoadableMemory) {
    if (address >= region.first && last <= region.last) return true;
  }
  return false;
}

// Counts record lengths, not distinct addresses: overlapping records count twice, and the closing
// record's data is left out.
std::size_t ImageLayout::LoadedBytes() const {
  std::size_t bytes = 0;
  for (const auto& record : records) bytes += record.length;
  return bytes;
}

ImageLayout ReadImageLayout(const std::uint8_t* data, std::size_t size) {
  ImageLayout layout;
  layout.size = size;
  if (size > 0) layout.marker = data[0];
  // The size is tested by itself because an empty image has no byte 0 to judge; data is not read
  // in that case.
  if (size == 0 || (layout.marker != kIdsOnlyMarker && layout.marker != kBootImageMarker)) {
    layout.fault = ImageFaultAt{.fault = ImageFault::NoBootMarker, .offset = 0};
    return layout;
  }
  // Set before the header's length is checked, so a cut-off header still has a kind. A kind other
  // than Neither does not mean that the image is free of faults.
  layout.kind = layout.marker == kIdsOnlyMarker ? ImageKind::IdsOnly : ImageKind::BootImage;
  if (size < kHeaderSize) {
    layout.fault = ImageFaultAt{.fault = ImageFault::HeaderPastEnd, .offset = 0, .length = kHeaderSize};
    return layout;
  }
  layout.vendorId = Le16(data, 1);
  layout.productId = Le16(data, 3);
  layout.deviceId = Le16(data, 5);
  layout.config = data[7];
  layout.bootBytes = kHeaderSize;
  if (layout.kind == ImageKind::BootImage) ReadRecords(data, layout);
  // Comes last and bypasses Note, since it may have to replace a fault already found beyond the
  // size limit. One at or before the limit stays, which keeps the lowest offset.
  if (size > kMaxImageSize && (!layout.fault || layout.fault->offset > kMaxImageSize)) {
    layout.fault = ImageFaultAt{.fault = ImageFault::TooLong, .offset = kMaxImageSize, .length = size};
  }
  return layout;
}

std::string DescribeKind(const ImageLayout& layout) {
  switch (layout.kind) {
    case ImageKind::IdsOnly: return "0xC0 (ids only: the chip enumerates with them and loads no firmware)";
    case ImageKind::BootImage: return "0xC2 (boot image: the chip loads its firmware into RAM and runs it)";
    case ImageKind::Neither: break;
  }
  if (layout.size == 0) return "neither 0xC0 nor 0xC2 (the image is empty)";
  return "neither 0xC0 nor 0xC2 (byte 0 is " + Hex(layout.marker, 2) + ")";
}

std::string DescribeConfig(std::uint8_t config) {
  std::string text = config & kConfigI2c400kHz ? "I2C 400 kHz" : "I2C 100 kHz";
  text += config & kConfigDisconnect ? ", disconnect" : ", no disconnect";
  if (const unsigned reserved = config & ~(kConfigI2c400kHz | kConfigDisconnect) & 0xFFu) {
    text += ", reserved bits " + Hex(reserved, 2) + " set";
  }
  return text;
}

std::string DescribeFault(const ImageLayout& layout) {
  if (!layout.fault) return "";
  const ImageFaultAt& fault = *layout.fault;
  const std::string at = Offset(fault.offset) + ": ";
  switch (fault.fault) {
    case ImageFault::NoBootMarker:
      if (layout.size == 0) return at + "the image is empty: it has no boot marker (0xC0 or 0xC2)";
      return at + "byte 0 is " + Hex(layout.marker, 2) + ", not a boot marker (0xC0 ids only, 0xC2 boot image)" +
             (layout.marker == ':' ? "; this is an Intel HEX text file, not an EEPROM image" : "");
    case ImageFault::HeaderPastEnd:
      return at + "the header needs " + std::to_string(kHeaderSize) + " bytes, the image has " +
             std::to_string(layout.size);
    case ImageFault::RecordPastEnd:
      return at + "the record needs " + std::to_string(fault.length) + " bytes from there, the image ends after " +
             std::to_string(layout.size - fault.offset);
    case ImageFault::NoClosingRecord:
      return at + "the records end without the closing record (one byte 0 to CPUCS, 0xE600, which starts the CPU)";
    case ImageFault::ClosingHoldsCpu:
      // A closing record can fail in two ways: the right single byte at CPUCS with a value that
      // holds the CPU, or another address or length, where the value would explain nothing.
      if (fault.address == kCpucsAddress && fault.length == 1) {
        return at + "the closing record writes " + Hex(fault.value, 2) +
               " to CPUCS: it keeps the CPU in reset instead of starting it";
      }
      return at + "the closing record writes " + CountText(fault.length, "byte") + " at " + Hex(fault.address, 4) +
             ", not one byte 0 to CPUCS (0xE600): the CPU is not started";
    case ImageFault::LoadOutsideMemory:
      // The range is inclusive, hence length - 1, with 0 kept from wrapping.
      return at + "the load record for " + Hex(fault.address, 4) + "-" +
             Hex(static_cast<unsigned>(fault.address + (fault.length ? fault.length - 1 : 0)), 4) + " (" +
             CountText(fault.length, "byte") + ") is outside the chip's memory (" + LoadableMemoryText() + ")";
    case ImageFault::CpuStartedEarly:
      return at + "the load record for CPUCS (0xE600) writes " + Hex(fault.value, 2) +
             ", which starts the CPU before the closing record: the code would run while the boot loader still "
             "loads the records after it";
    case ImageFault::ZeroLengthRecord:
      return at + "the load record at " + Hex(fault.address, 4) +
             " has no bytes: it loads nothing, and what the boot loader makes of a record of no bytes is not "
             "documented";
    case ImageFault::ReservedLengthBits:
      // For this fault, length holds the raw length word, not a byte count: 0x0401 is shown whole,
      // with 0x0400 as its reserved part.
      return at + "the record's length word is " + Hex(static_cast<unsigned>(fault.length), 4) +
             ": it sets reserved bits (" + Hex(static_cast<unsigned>(fault.length & kRecordReservedBits), 4) +
             "; only bit 15, the closing flag, and bits 0 to 9, the length, may be set)";
    case ImageFault::TooLong:
      return at + "the image has " + std::to_string(fault.length) + " bytes, more than the " +
             std::to_string(kMaxImageSize) + " the EEPROM takes";
  }
  return at + "fault";
}

// Returns string literals, so the caller has nothing to free, and the result is never null or
// empty.
const char* FaultName(ImageFault fault) {
  switch (fault) {
    case ImageFault::NoBootMarker: return "no_boot_marker";
    case ImageFault::HeaderPastEnd: return "header_past_end";
    case ImageFault::RecordPastEnd: return "record_past_end";
    case ImageFault::NoClosingRecord: return "no_closing_record";
    case ImageFault::ClosingHoldsCpu: return "closing_record_holds_cpu";
    case ImageFault::LoadOutsideMemory: return "load_outside_memory";
    case ImageFault::CpuStartedEarly: return "cpu_started_before_closing_record";
    case ImageFault::ZeroLengthRecord: return "zero_length_record";
    case ImageFault::ReservedLengthBits: return "reserved_length_bits";
    case ImageFault::TooLong: return "too_long";
  }
  return "fault";
}

}  // namespace fx2image
