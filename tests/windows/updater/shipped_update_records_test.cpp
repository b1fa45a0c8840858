// The driver calls of the shipped Qm520FirmwareUpdate.exe in a full update, pinned field by
// field as the double received them: the three opens of "\\.\2qm5s-0", the CPU hold and
// release records of 0x222014, one 0x22206D record per data record of Vend_Ax.hex, and the
// 0x222059 EEPROM writes and reads of QM520I2.iic in 16-byte chunks at index 0xBEEF.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/windows/support/qmusb_module.h"
#include "tests/windows/updater/shipped_update_run.h"

namespace qm520win {
namespace {

using Bytes = std::vector<BYTE>;

constexpr char kLink[] = "\\\\.\\2qm5s-0";
constexpr char kNotice[] = "Turn off device and\nunplug usb cable.\n\n";

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// vector, which SetUp turns into a failure.
Bytes ShippedFile(const char* name) {
  std::ifstream in(ProgramFolder() + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One data record: the 16-bit address as a number, and as many bytes as the record's length field
// says.
struct HexData {
  WORD address;
  Bytes data;
};

// The data records of an Intel HEX text, read here on their own.
std::vector<HexData> HexDataRecords(const Bytes& file) {
  std::vector<HexData> records;
  const std::string text(file.begin(), file.end());
  // Each colon starts a record, so line ends need no handling. For ":0300300002337A1E", byte(0) is
  // the length 3, byte(1) and byte(2) give address 0x0030, byte(3) is type 0, and the data
  // starting at byte(4) is 02 33 7A. The checksum 1E is not looked at.
  for (std::size_t at = text.find(':'); at != std::string::npos; at = text.find(':', at + 1)) {
    const auto byte = [&](std::size_t i) { return static_cast<BYTE>(std::stoul(text.substr(at + 1 + 2 * i, 2), nullptr, 16)); };
    const BYTE length = byte(0);
    if (byte(3) != 0x00) continue;  // not a data record
    // The text holds the address high byte first; the driver record built from it later is low
    // byte first.
    HexData record{static_cast<WORD>(byte(1) << 8 | byte(2)), {}};
    for (BYTE i = 0; i < length; ++i) record.data.push_back(byte(4 + i));
    records.push_back(record);
  }
  return records;
}

// The 0x222014 record: request 0xA0, its alignment byte, value 0xE600 (CPUCS), index 0,
// length 1, direction 0 (host to device), the data byte.
Bytes CpuRecord(BYTE hold) { return {0xA0, 0x00, 0x00, 0xE6, 0x00, 0x00, 0x01, 0x00, 0x00, hold}; }

// The 0x222059 record: direction, type 2 (vendor), recipient 0 (device), reserved bits 0,
// request 0xA2, its alignment byte, value (the EEPROM address), index 0xBEEF.
Bytes EepromRecord(BYTE direction, WORD address) {
  // Both words go low byte first: address 0x0120 becomes 20 01, and index 0xBEEF becomes EF BE.
  // Direction is 0 in the write pass and 1 in the verify pass.
  return {direction, 0x02, 0x00, 0x00, 0xA2, 0x00, static_cast<BYTE>(address), static_cast<BYTE>(address >> 8), 0xEF, 0xBE};
}

// Checks everything about an open except the handle it returned; the tests take that from the call
// and expect it in the rest of the pass.
void ExpectOpen(const DriverCall& call) {
  EXPECT_EQ(call.kind, DriverCall::Kind::Open);
  EXPECT_EQ(call.path, kLink);
  EXPECT_EQ(call.access, static_cast<DWORD>(GENERIC_WRITE));
  EXPECT_EQ(call.share, static_cast<DWORD>(FILE_SHARE_WRITE));
  EXPECT_EQ(call.disposition, static_cast<DWORD>(OPEN_EXISTING));
  EXPECT_EQ(call.flags, 0u);
  EXPECT_FALSE(call.securityAttributes);
  EXPECT_FALSE(call.templateFile);
  EXPECT_TRUE(call.succeeded);
}

// The record is compared as a whole, so a wrong length or alignment byte fails too. Only the
// presence and length of the data buffer are checked here; callers compare its contents, since
// these travel in different directions in the write and verify passes.
void ExpectRequest(const DriverCall& call, HANDLE link, DWORD code, const Bytes& record, bool dataBuffer,
                   DWORD dataLength) {
  EXPECT_EQ(call.kind, DriverCall::Kind::Request);
  EXPECT_EQ(call.handle, link);
  EXPECT_EQ(call.code, code);
  EXPECT_EQ(call.record, record);
  EXPECT_EQ(call.dataBuffer, dataBuffer);
  EXPECT_EQ(call.dataLength, dataLength);
  EXPECT_TRUE(call.bytesReturnedGiven);
  EXPECT_FALSE(call.overlapped);
  EXPECT_TRUE(call.succeeded) << "error " << call.error;
}

void ExpectClose(const DriverCall& call, HANDLE link) {
  EXPECT_EQ(call.kind, DriverCall::Kind::Close);
  EXPECT_EQ(call.handle, link);
  EXPECT_TRUE(call.succeeded);
}

// All tests of the suite look at one run of the program, so they must only read run_. The files
// and the call list are fetched anew for each test.
class ShippedUpdateRecords : public ::testing::Test {
 protected:
  // A run that failed early still gives an object, with started or logRead false; the assertions
  // in SetUp then stop each test before its body uses the data.
  static void SetUpTestSuite() { run_ = new ShippedUpdate(RunShippedUpdate()); }
  static void TearDownTestSuite() {
    delete run_;
    run_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(run_->started);
    ASSERT_TRUE(run_->logRead) << "no record of the double";
    image_ = ShippedFile("QM520I2.iic");
    hex_ = HexDataRecords(ShippedFile("Vend_Ax.hex"));
    ASSERT_FALSE(image_.empty());
    ASSERT_FALSE(hex_.empty());
    // The tests find calls by position in this list, so it has to keep the order in which the
    // program made them.
    calls_ = run_->log.ProgramCalls();
  }
  // Rounds up, so a short last chunk counts: 33 bytes give 48 / 16 = 3 chunks, 32 bytes give 47 /
  // 16 = 2.
  std::size_t Chunks() const { return (image_.size() + 15) / 16; }

  static ShippedUpdate* run_;
  Bytes image_;
  std::vector<HexData> hex_;
  std::vector<DriverCall> calls_;
};
ShippedUpdate* ShippedUpdateRecords::run_ = nullptr;

TEST_F(ShippedUpdateRecords, TheUpdateEndsVerifiedWithTheImageInTheEeprom) {
  EXPECT_FALSE(run_->log.queries.empty()) << "the start-up query went through the double";
  // Searching backwards from position 0 can match only at the start, so this is a prefix test that
  // leaves the version itself open.
  EXPECT_EQ(run_->version.rfind("Firmware Version: ", 0), 0u) << run_->version;
  ASSERT_EQ(run_->boxes.size(), 1u);
  EXPECT_EQ(run_->boxes[0].caption, "INFORMATION");
  EXPECT_EQ(run_->boxes[0].text, kNotice);
  EXPECT_EQ(run_->status, "Device Verified...");
  EXPECT_EQ(run_->exitCode, 0u);
  // The EEPROM may be larger than the image, but not smaller, or the range compared next would run
  // past its end.
  ASSERT_GE(run_->log.eeprom.size(), image_.size());
  EXPECT_EQ(Bytes(run_->log.eeprom.begin(), run_->log.eeprom.begin() + image_.size()), image_);
  EXPECT_EQ(run_->log.openLinks, 0);
}

TEST_F(ShippedUpdateRecords, ThreePassesEachOnItsOwnOpenOfTheFirstLink) {
  // The RAM pass is open, hold, records, release and close; the other two are open, chunks and
  // close. With 10 hex records and 3 chunks that is 14, 5 and 5 calls: opens at 0, 14 and 19,
  // closes at 13, 18 and 23.
  const std::size_t ramPass = 2 + hex_.size() + 2, writePass = 2 + Chunks(), verifyPass = 2 + Chunks();
  // The exact total leaves no room for a retried or additional call, and makes the indexes below
  // valid.
  ASSERT_EQ(calls_.size(), ramPass + writePass + verifyPass);
  for (std::size_t first : {std::size_t{0}, ramPass, ramPass + writePass}) {
    SCOPED_TRACE("pass from call " + std::to_string(first));
    ExpectOpen(calls_[first]);
  }
  // A pass must close the handle from its own open. The handles are not compared between passes,
  // as Windows may give a closed handle's value out again.
  ExpectClose(calls_[ramPass - 1], calls_[0].handle);
  ExpectClose(calls_[ramPass + writePass - 1], calls_[ramPass].handle);
  ExpectClose(calls_.back(), calls_[ramPass + writePass].handle);
}

TEST_F(ShippedUpdateRecords, RamPassHoldsTheCpuLoadsEachHexRecordAndReleasesIt) {
  // The 4 stands for the open, hold, release and close around the hex records.
  ASSERT_GE(calls_.size(), hex_.size() + 4);
  const HANDLE link = calls_[0].handle;
  ExpectRequest(calls_[1], link, 0x222014, CpuRecord(1), false, 0);
  // The loads sit between the hold at call 1 and the release after the last record, so the CPU
  // does not run while its memory is being replaced.
  for (std::size_t i = 0; i < hex_.size(); ++i) {
    SCOPED_TRACE("hex record " + std::to_string(i));
    const DriverCall& call = calls_[2 + i];
    // The record of this request is just the load address, low byte first: 0x0123 is sent as 23
    // 01.
    const Bytes offset{static_cast<BYTE>(hex_[i].address), static_cast<BYTE>(hex_[i].address >> 8)};
    ExpectRequest(call, link, 0x22206D, offset, true, static_cast<DWORD>(hex_[i].data.size()));
    EXPECT_EQ(call.dataSent, hex_[i].data);
  }
  ExpectRequest(calls_[2 + hex_.size()], link, 0x222014, CpuRecord(0), false, 0);
}

TEST_F(ShippedUpdateRecords, WritePassSendsTheImageInSixteenByteChunksAtIndexBeef) {
  // Skips the whole RAM pass, so this is the index of the second open.
  const std::size_t first = hex_.size() + 4;
  ASSERT_GE(calls_.size(), first + Chunks() + 2);
  const HANDLE link = calls_[first].handle;
  for (std::size_t i = 0; i < Chunks(); ++i) {
    SCOPED_TRACE("chunk " + std::to_string(i));
    // Only the last chunk can be short: for 33 bytes, chunk 2 has min(16, 33 - 32) = 1 byte.
    // Chunks() keeps 16 * i below the image size, so the unsigned subtraction cannot wrap.
    const std::size_t size = std::min<std::size_t>(16, image_.size() - 16 * i);
    const DriverCall& call = calls_[first + 1 + i];
    ExpectRequest(call, link, 0x222059, EepromRecord(0, static_cast<WORD>(16 * i)), true, static_cast<DWORD>(size));
    EXPECT_EQ(call.dataSent, Bytes(image_.begin() + 16 * i, image_.begin() + 16 * i + size));
  }
}

TEST_F(ShippedUpdateRecords, VerifyPassReadsTheSameChunksBack) {
  // Skips the RAM pass and the write pass; with 10 hex records and 3 chunks this is 14 + 5 = 19.
  const std::size_t first = hex_.size() + 4 + Chunks() + 2;
  ASSERT_GE(calls_.size(), first + Chunks() + 2);
  const HANDLE link = calls_[first].handle;
  for (std::size_t i = 0; i < Chunks(); ++i) {
    SCOPED_TRACE("chunk " + std::to_string(i));
    const std::size_t size = std::min<std::size_t>(16, image_.size() - 16 * i);
    const DriverCall& call = calls_[first + 1 + i];
    // Same addresses and sizes as in the write pass, with direction 1. The length is now the
    // number of bytes asked for, so nothing may be sent and the image bytes must come back.
    ExpectRequest(call, link, 0x222059, EepromRecord(1, static_cast<WORD>(16 * i)), true, static_cast<DWORD>(size));
    EXPECT_TRUE(call.dataSent.empty());
    EXPECT_EQ(call.dataReturned, Bytes(image_.begin() + 16 * i, image_.begin() + 16 * i + size));
  }
}

}  // namespace
}  // namespace qm520win
