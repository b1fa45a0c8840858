// The EEPROM image layout: what a well-formed 0xC0 and 0xC2 image shows, and the first fault of
// every kind with its offset.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fx2image/boot_image_layout.h"

namespace fx2image {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The eight header bytes hold their ids low byte first: vendor 0x04B4, product 0x8613, device
// 0x0102. The default config 0x40 has just the disconnect bit set.
Bytes Header(std::uint8_t marker, std::uint8_t config = 0x40) {
  return {marker, 0xB4, 0x04, 0x13, 0x86, 0x02, 0x01, config};
}

// Appends one record: length word and address, both high byte first, unlike the header's ids, then
// the data. The length word is written as given and not checked against data, so a case can set
// flag bits or a wrong length.
void Append(Bytes& image, std::uint16_t lengthWord, std::uint16_t address, const Bytes& data) {
  image.push_back(static_cast<std::uint8_t>(lengthWord >> 8));
  image.push_back(static_cast<std::uint8_t>(lengthWord & 0xFF));
  image.push_back(static_cast<std::uint8_t>(address >> 8));
  image.push_back(static_cast<std::uint8_t>(address & 0xFF));
  image.insert(image.end(), data.begin(), data.end());
}

// The length word is the data size alone, so data must stay below 1024 bytes: 0x0400 is already a
// reserved bit. Empty data gives a zero-length record.
void Load(Bytes& image, std::uint16_t address, const Bytes& data) {
  Append(image, static_cast<std::uint16_t>(data.size()), address, data);
}

// In 0x8001 the top bit marks the closing record and the low bits give its one data byte. That
// byte goes to CPUCS: 0 releases the CPU, 1 keeps it in reset.
void Close(Bytes& image, std::uint8_t cpucs = 0x00) { Append(image, 0x8001, kCpucsAddress, {cpucs}); }

// Two loads (code RAM, scratch RAM) and the closing record: 8 + 7 + 6 + 5 bytes.
Bytes GoodBootImage() {
  // The records start at offsets 8, 15 and 21 and the image ends at 26. The fault cases below cut
  // or patch this image at those offsets, so a change here moves their expected values.
  Bytes image = Header(kBootImageMarker);
  Load(image, 0x0000, {0x02, 0x00, 0x03});
  Load(image, 0xE000, {0xAA, 0x55});
  Close(image);
  return image;
}

TEST(BootImageLayout, AWellFormedBootImageShowsIdsRecordsAndItsClosingRecord) {
  Bytes image = GoodBootImage();
  const std::size_t bootBytes = image.size();
  // The padding counts in layout.size, 36, but not in bootBytes, which stays at 26, the end of the
  // closing record.
  image.resize(image.size() + 10, 0xFF);  // what follows is not read at boot
  const ImageLayout layout = ReadImageLayout(image);
  EXPECT_TRUE(layout.WellFormed()) << DescribeFault(layout);
  EXPECT_TRUE(layout.Boots());
  EXPECT_EQ(layout.kind, ImageKind::BootImage);
  EXPECT_EQ(layout.vendorId, 0x04B4);
  EXPECT_EQ(layout.productId, 0x8613);
  EXPECT_EQ(layout.deviceId, 0x0102);
  EXPECT_EQ(layout.config, 0x40);
  ASSERT_EQ(layout.records.size(), 2u);
  EXPECT_EQ(layout.records[0].offset, 8u);
  EXPECT_EQ(layout.records[0].address, 0x0000);
  EXPECT_EQ(layout.records[0].length, 3);
  EXPECT_EQ(layout.records[1].offset, 15u);
  // The data follows the record's four bytes of length and address: 15 + 4 = 19.
  EXPECT_EQ(layout.records[1].DataOffset(), 19u);
  EXPECT_EQ(layout.records[1].address, 0xE000);
  // Three bytes and two bytes from the load records; the closing record's CPUCS byte is not
  // counted.
  EXPECT_EQ(layout.LoadedBytes(), 5u);
  ASSERT_TRUE(layout.closing);
  EXPECT_EQ(layout.closing->offset, 21u);
  EXPECT_TRUE(layout.closing->ReleasesCpu());
  EXPECT_EQ(layout.bootBytes, bootBytes);
  EXPECT_EQ(layout.size, bootBytes + 10);
}

// Well formed and bootable are separate answers: with marker 0xC0 the eight bytes are complete
// without any record, yet there is no code to start.
TEST(BootImageLayout, AnIdsOnlyImageIsItsHeader) {
  const ImageLayout layout = ReadImageLayout(Header(kIdsOnlyMarker, 0x01));
  EXPECT_TRUE(layout.WellFormed()) << DescribeFault(layout);
  EXPECT_FALSE(layout.Boots());
  EXPECT_EQ(layout.kind, ImageKind::IdsOnly);
  EXPECT_EQ(layout.productId, 0x8613);
  EXPECT_EQ(layout.bootBytes, 8u);
  EXPECT_TRUE(layout.records.empty());
}

// Bit 0 selects the bus speed and bit 6 the disconnect; other set bits are reported as reserved.
// So 0xC0 is 0x40, disconnect, plus the reserved 0x80.
TEST(BootImageLayout, TheConfigByteInWords) {
  EXPECT_EQ(DescribeConfig(0x00), "I2C 100 kHz, no disconnect");
  EXPECT_EQ(DescribeConfig(0x01), "I2C 400 kHz, no disconnect");
  EXPECT_EQ(DescribeConfig(0x41), "I2C 400 kHz, disconnect");
  EXPECT_EQ(DescribeConfig(0xC0), "I2C 100 kHz, disconnect, reserved bits 0x80 set");
}

TEST(BootImageLayout, TheLoadableMemoryIsTheChipsRam) {
  struct Case {
    std::uint16_t address;
    std::size_t length;
    bool loadable;
  };
  // The whole range must lie in one RAM. 0x3C01 + 1023 ends exactly at 0x4000 and fits; one
  // address higher does not. 0xFFFF + 1023 would wrap to 0x03FE in 16 bits, so the sum needs a
  // wider type. With length 0 the address alone decides.
  const Case cases[] = {{0x0000, 1023, true},  {0x3C01, 1023, true}, {0x3C02, 1023, false}, {0x4000, 1, false},
                        {0xE000, 512, true},   {0xE000, 513, false}, {0xDFFF, 2, false},    {0xE600, 1, false},
                        {0xFFFF, 1023, false}, {0x3FFF, 0, true},    {0x4000, 0, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(IsLoadableMemory(c.address, c.length), c.loadable) << std::hex << c.address << " " << c.length;
  }
}

// An image with the first fault expected in it. The offset is that of the record or byte at fault,
// and words need only occur somewhere in the description.
struct FaultCase {
  const char* name;
  Bytes image;
  ImageFault fault;
  std::size_t offset;
  const char* words;  // part of the description
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FaultCase; failures then show the case's name instead of its contents.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

std::vector<FaultCase> FaultCases() {
  std::vector<FaultCase> cases;
  cases.push_back({"empty", {}, ImageFault::NoBootMarker, 0, "the image is empty"});
  cases.push_back({"hex_text", Bytes{':', '0', '3', '0', '0'}, ImageFault::NoBootMarker, 0,
                   "byte 0 is 0x3A, not a boot marker (0xC0 ids only, 0xC2 boot image); this is an Intel HEX"});
  cases.push_back({"blank", Bytes(100, 0xFF), ImageFault::NoBootMarker, 0, "byte 0 is 0xFF"});
  cases.push_back({"short_header", Bytes{0xC2, 0xB4, 0x04}, ImageFault::HeaderPastEnd, 0,
                   "the header needs 8 bytes, the image has 3"});
  cases.push_back({"short_ids_only", Bytes{0xC0}, ImageFault::HeaderPastEnd, 0, "the header needs 8 bytes"});
  cases.push_back({"header_only", Header(0xC2), ImageFault::NoClosingRecord, 8, "without the closing record"});
  // Dropping the five closing bytes leaves 21, a clean end on a record boundary. That is a missing
  // closing record, while an end inside a record, as in the next cases, is RecordPastEnd.
  Bytes noClosing = GoodBootImage();
  noClosing.resize(noClosing.size() - 5);
  cases.push_back({"no_closing_record", noClosing, ImageFault::NoClosingRecord, 21, "offset 21 (0x0015)"});
  Bytes cutRecord = GoodBootImage();
  cutRecord.resize(17);  // the second record's header is cut after two bytes
  cases.push_back({"record_header_cut", cutRecord, ImageFault::RecordPastEnd, 15,
                   "the record needs 4 bytes from there, the image ends after 2"});
  // Twelve bytes keep the first record's header, 8 to 11, and none of its data: it needs 4 + 3 = 7
  // bytes and has 4.
  Bytes cutData = GoodBootImage();
  cutData.resize(12);
  cases.push_back({"record_data_cut", cutData, ImageFault::RecordPastEnd, 8,
                   "the record needs 7 bytes from there, the image ends after 4"});
  Bytes cutClosing = GoodBootImage();
  cutClosing.pop_back();
  cases.push_back({"closing_record_cut", cutClosing, ImageFault::RecordPastEnd, 21, "needs 5 bytes"});
  Bytes held = Header(0xC2);
  Close(held, 0x01);
  cases.push_back({"closing_holds_cpu", held, ImageFault::ClosingHoldsCpu, 8,
                   "writes 0x01 to CPUCS: it keeps the CPU in reset"});
  Bytes elsewhere = Header(0xC2);
  Append(elsewhere, 0x8001, 0xE601, {0x00});
  cases.push_back({"closing_not_cpucs", elsewhere, ImageFault::ClosingHoldsCpu, 8,
                   "writes 1 byte at 0xE601, not one byte 0 to CPUCS"});
  Bytes twoBytes = Header(0xC2);
  Append(twoBytes, 0x8002, kCpucsAddress, {0x00, 0x00});
  cases.push_back({"closing_two_bytes", twoBytes, ImageFault::ClosingHoldsCpu, 8, "writes 2 bytes at 0xE600"});
  // The good load takes 8 to 12, so the bad one starts at 13. Its last byte falls on 0x4000, one
  // past code RAM. The load to 0x8000 is wrong too, but comes later and must not be the one
  // reported.
  Bytes outside = Header(0xC2);
  Load(outside, 0x0000, {1});
  Load(outside, 0x3FFE, {1, 2, 3});
  Load(outside, 0x8000, {1});
  Close(outside);
  cases.push_back({"load_past_code_ram", outside, ImageFault::LoadOutsideMemory, 13,
                   "the load record for 0x3FFE-0x4000 (3 bytes) is outside the chip's memory (internal code/data "
                   "RAM 0x0000-0x3FFF, scratch RAM 0xE000-0xE1FF)"});
  // The boot loader writes CPUCS's reset bit from any record: a 0 there starts the CPU while the
  // records after it are still to be loaded.
  Bytes cpucsStart = Header(0xC2);
  Load(cpucsStart, 0x0000, {0x80, 0xFE});
  Load(cpucsStart, kCpucsAddress, {0x00});
  Load(cpucsStart, 0x0100, {0x01});
  Close(cpucsStart);
  cases.push_back({"load_into_cpucs_starts_cpu", cpucsStart, ImageFault::CpuStartedEarly, 14,
                   "the load record for CPUCS (0xE600) writes 0x00, which starts the CPU before the closing record"});
  // Only a single byte at CPUCS is accepted as a load there; a second byte puts the whole record
  // outside, even though the first would hold the CPU.
  Bytes pastCpucs = Header(0xC2);
  Load(pastCpucs, kCpucsAddress, {0x01, 0x00});
  Close(pastCpucs);
  cases.push_back({"load_into_cpucs_and_past", pastCpucs, ImageFault::LoadOutsideMemory, 8,
                   "the load record for 0xE600-0xE601 (2 bytes) is outside"});
  // Once blamed on "a closing record of 254 bytes at 0x80FE": the length word 0x0400 read as a
  // zero-length load, then the record's own address bytes as the next record.
  Bytes reserved = Header(0xC2);
  // The low bits of 0x0400 give length 0, so the reserved bits have to be judged before the
  // length, or this would be reported as a zero-length record.
  Append(reserved, 0x0400, 0x0000, {0x80, 0xFE});
  Close(reserved);
  cases.push_back({"reserved_length_bits", reserved, ImageFault::ReservedLengthBits, 8,
                   "the record's length word is 0x0400: it sets reserved bits (0x0400;"});
  Bytes reservedClosing = GoodBootImage();
  reservedClosing[21] |= 0x40;  // the closing record's length word 0x8001 made 0xC001
  cases.push_back({"reserved_bits_in_closing", reservedClosing, ImageFault::ReservedLengthBits, 21,
                   "length word is 0xC001"});
  // The boot image inside is complete and ends at 26; the padding alone makes the file one byte
  // too long. The offset is the first byte that does not fit.
  Bytes tooLong = GoodBootImage();
  tooLong.resize(kMaxImageSize + 1, 0xFF);
  cases.push_back({"too_long", tooLong, ImageFault::TooLong, kMaxImageSize,
                   "the image has 65536 bytes, more than the 65535 the EEPROM takes"});
  // Five-byte records after the header grow the image to 8 + 13106 * 5 = 65538 bytes, and the
  // stray byte makes 65539. The cut record lies at 65538, behind the limit at 65535, so TooLong is
  // the first fault.
  Bytes tooLongAndCut = Header(0xC2);
  while (tooLongAndCut.size() <= kMaxImageSize) Load(tooLongAndCut, 0x0000, {0x00});
  tooLongAndCut.push_back(0x00);  // a record's header cut after one byte, past the EEPROM's end
  cases.push_back({"too_long_before_the_cut", tooLongAndCut, ImageFault::TooLong, kMaxImageSize, "65539 bytes"});
  // A record of no bytes loads nothing, and what the boot loader makes of one is not documented.
  Bytes zeroLength = Header(0xC2);
  Load(zeroLength, 0x0000, {0x80, 0xFE});
  Load(zeroLength, 0x0100, {});
  Close(zeroLength);
  cases.push_back({"zero_length_record", zeroLength, ImageFault::ZeroLengthRecord, 14,
                   "the load record at 0x0100 has no bytes"});
  return cases;
}

class BootImageFault : public testing::TestWithParam<FaultCase> {};

// Runs once for each entry of FaultCases. The ASSERT on fault must precede the dereferences, since
// a well-formed layout holds none.
TEST_P(BootImageFault, IsTheFirstFaultWithItsOffset) {
  const FaultCase& c = GetParam();
  const ImageLayout layout = ReadImageLayout(c.image);
  ASSERT_TRUE(layout.fault) << c.name;
  EXPECT_FALSE(layout.WellFormed());
  EXPECT_EQ(layout.fault->fault, c.fault) << FaultName(layout.fault->fault);
  EXPECT_EQ(layout.fault->offset, c.offset);
  const std::string text = DescribeFault(layout);
  EXPECT_NE(text.find(c.words), std::string::npos) << text;
  // With start position 0, rfind can match only at the beginning, so this checks that the text
  // opens with the offset, such as "offset 21 (".
  EXPECT_EQ(text.rfind("offset " + std::to_string(c.offset) + " (", 0), 0u) << text;
}

// The case names become test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Images, BootImageFault, testing::ValuesIn(FaultCases()),
                         [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// A load outside memory is a fault but does not stop the reading: the next record is still listed,
// and the closing record that releases the CPU still makes Boots true.
TEST(BootImageLayout, ALoadOutsideMemoryStillBootsAsOnTheChip) {
  Bytes image = Header(0xC2);
  Load(image, 0x8000, {1, 2});
  Load(image, 0x0010, {3});
  Close(image);
  const ImageLayout layout = ReadImageLayout(image);
  EXPECT_FALSE(layout.WellFormed());
  EXPECT_TRUE(layout.Boots());
  EXPECT_EQ(layout.records.size(), 2u);
}

// CPUCS is the one register the boot loader writes: a record that sets its reset bit holds the
// CPU, as the whole load does, and the image boots as without it.
TEST(BootImageLayout, ALoadRecordThatHoldsTheCpuIsWellFormed) {
  Bytes image = Header(0xC2);
  Load(image, kCpucsAddress, {0x01});
  Load(image, 0x0000, {0x80, 0xFE});
  // 0x0B is binary 1011: bit 0 is set, so the CPU stays held and no early start is reported.
  Load(image, kCpucsAddress, {0x0B});  // the reset bit, and clock bits the loader does not write
  Close(image);
  const ImageLayout layout = ReadImageLayout(image);
  EXPECT_TRUE(layout.WellFormed()) << DescribeFault(layout);
  EXPECT_TRUE(layout.Boots());
  EXPECT_EQ(layout.records.size(), 3u);
}

// The load at offset 8 is outside memory and the closing record at 13 holds the CPU. Only the
// first is reported, but the second still counts, as Boots turns false.
TEST(BootImageLayout, TheFirstFaultIsKeptWhenALaterOneFollows) {
  Bytes image = Header(0xC2);
  Load(image, 0x4000, {1});
  Close(image, 0x01);
  const ImageLayout layout = ReadImageLayout(image);
  ASSERT_TRUE(layout.fault);
  EXPECT_EQ(layout.fault->fault, ImageFault::LoadOutsideMemory);
  EXPECT_EQ(layout.fault->offset, 8u);
  EXPECT_FALSE(layout.Boots());
}

TEST(BootImageLayout, KindsInWords) {
  EXPECT_EQ(DescribeKind(ReadImageLayout(GoodBootImage())).rfind("0xC2 (boot image", 0), 0u);
  EXPECT_EQ(DescribeKind(ReadImageLayout(Header(0xC0))).rfind("0xC0 (ids only", 0), 0u);
  // One byte is too short for a header, yet the kind is still told from byte 0 alone.
  EXPECT_EQ(DescribeKind(ReadImageLayout(Bytes{0x12})), "neither 0xC0 nor 0xC2 (byte 0 is 0x12)");
}

}  // namespace
}  // namespace fx2image
