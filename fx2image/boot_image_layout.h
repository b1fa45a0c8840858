// The layout of an FX2 EEPROM image as the chip's boot loader reads it at power-on. Byte 0 says
// the kind: 0xC0 (the ids only: the chip enumerates with them and loads nothing) or 0xC2 (a
// boot image: the ids, then load records into the chip's RAM, then the closing record that
// releases the CPU through CPUCS). Bytes 1-6 hold the vendor, product and device ids (low byte
// first), byte 7 the config byte. A load record is a 16-bit length (big-endian; bit 15 marks the
// closing record, bits 0-9 the length), a 16-bit address (big-endian) and its bytes.
// Pure: no file, no device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fx2image/fx2_chip.h"

namespace fx2image {

constexpr std::uint8_t kIdsOnlyMarker = 0xC0;
constexpr std::uint8_t kBootImageMarker = 0xC2;
constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kRecordHeaderSize = 4;
constexpr std::uint16_t kClosingRecordFlag = 0x8000;
constexpr std::uint16_t kRecordLengthMask = 0x03FF;
// Bits 10 to 14 of a record's length word are reserved (0).
constexpr std::uint16_t kRecordReservedBits = 0x7C00;
using fx2::kCpucsAddress;
// The most an image may have: the EEPROM's 16-bit address range less one.
constexpr std::size_t kMaxImageSize = 65535;

// The config byte's bits.
constexpr std::uint8_t kConfigI2c400kHz = 0x01;
constexpr std::uint8_t kConfigDisconnect = 0x40;

// The chip's memory a load record may fill: internal code and data RAM and the scratch RAM.
struct MemoryRegion {
  std::uint16_t first = 0;
  std::uint16_t last = 0;
  const char* name = "";
};
inline constexpr MemoryRegion kLoadableMemory[] = {
    {0x0000, 0x3FFF, "internal code/data RAM"},
    {0xE000, 0xE1FF, "scratch RAM"},
};

// Whether [address, address + length) lies within one loadable region (a zero length: whether
// address does).
bool IsLoadableMemory(std::uint16_t address, std::size_t length);
// Besides the RAM, the boot loader writes the reset bit of CPUCS, from a one-byte record there.
inline bool IsCpucsRecord(std::uint16_t address, std::size_t length) {
  return address == kCpucsAddress && length == 1;
}

enum class ImageKind { IdsOnly, BootImage, Neither };

struct LoadRecord {
  std::size_t offset = 0;  // of the record's length word in the image
  std::uint16_t address = 0;
  std::uint16_t length = 0;
  std::size_t DataOffset() const { return offset + kRecordHeaderSize; }
};

struct ClosingRecord {
  std::size_t offset = 0;
  std::uint16_t address = 0;
  std::uint16_t length = 0;
  std::uint8_t value = 0;  // its first byte
  // One byte to CPUCS with the reset bit clear: the CPU runs what was loaded.
  bool ReleasesCpu() const { return address == kCpucsAddress && length == 1 && (value & 0x01) == 0; }
};

enum class ImageFault {
  NoBootMarker,         // byte 0 is neither 0xC0 nor 0xC2
  HeaderPastEnd,        // fewer than the 8 header bytes
  RecordPastEnd,        // a record's header or bytes run past the end
  NoClosingRecord,      // the records end without the closing record
  ClosingHoldsCpu,      // the closing record does not release the CPU
  LoadOutsideMemory,    // a load record into memory the chip does not have
  CpuStartedEarly,      // a load record before the closing record clears CPUCS's reset bit
  ZeroLengthRecord,     // a load record of no bytes
  ReservedLengthBits,   // a record's length word has bits set that are neither the length nor the closing flag
  TooLong,              // more bytes than the EEPROM takes
};

struct ImageFaultAt {
  ImageFault fault = ImageFault::NoBootMarker;
  std::size_t offset = 0;  // the byte the fault is at: the record's start for a record's fault
  // The record's address and length (RecordPastEnd: the bytes it needs from its start),
  // ClosingHoldsCpu and CpuStartedEarly: its first byte; ReservedLengthBits: the whole length
  // word in length.
  std::uint16_t address = 0;
  std::size_t length = 0;
  std::uint8_t value = 0;
};

struct ImageLayout {
  ImageKind kind = ImageKind::Neither;
  std::uint8_t marker = 0;  // byte 0 (0 for an empty image)
  std::uint16_t vendorId = 0, productId = 0, deviceId = 0;
  std::uint8_t config = 0;
  std::vector<LoadRecord> records;  // 0xC2: the load records before the closing record
  std::optional<ClosingRecord> closing;
  std::size_t size = 0;       // the image's bytes
  std::size_t bootBytes = 0;  // the bytes the boot loader reads: header, records, closing record
  // The first structural fault, by offset; nothing for a well-formed image.
  std::optional<ImageFaultAt> fault;

  bool WellFormed() const { return !fault; }
  // The chip's boot loader reads it to its end and starts the CPU (the loads outside its
  // memory are lost, the rest runs).
  bool Boots() const { return kind == ImageKind::BootImage && closing && closing->ReleasesCpu(); }
  std::size_t LoadedBytes() const;
};

// Reads the layout of an image of size bytes. The records are read until the closing record, the
// end of the image, or a record that runs past it; a load outside the chip's memory is named and
// the reading goes on, as the boot loader's does.
ImageLayout ReadImageLayout(const std::uint8_t* data, std::size_t size);
inline ImageLayout ReadImageLayout(const std::vector<std::uint8_t>& image) {
  return ReadImageLayout(image.data(), image.size());
}

// "0xC2 (boot image)", "0xC0 (ids only)", "neither (byte 0 is 0x3A)".
std::string DescribeKind(const ImageLayout& layout);
// The config byte in words, e.g. "I2C 400 kHz, disconnect".
std::string DescribeConfig(std::uint8_t config);
// One sentence on the fault, with its offset, e.g. "offset 0x0123: the load record ...".
std::string DescribeFault(const ImageLayout& layout);
// A short name of the fault for machine-readable output, e.g. "record_past_end".
const char* FaultName(ImageFault fault);

}  // namespace fx2image
