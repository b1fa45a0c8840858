// How qm520's RAM load joins the helper's records into 0xA0 writes: a table of files and the
// writes they give.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "updater/transfer/ram_writes.h"

namespace {

using Bytes = std::vector<BYTE>;

struct Record {
  WORD address;
  std::size_t length;
};

// The records field counts the given records whose last byte is in this write. The first part of a
// split record therefore counts 0 for it.
struct Write {
  WORD address;
  std::size_t length;
  int records;
  bool operator==(const Write& other) const {
    return address == other.address && length == other.length && records == other.records;
  }
};

// Switches back to decimal after the address, since std::hex stays set on the stream and would
// change the numbers that follow.
void PrintTo(const Write& write, std::ostream* out) {
  *out << "{0x" << std::hex << write.address << std::dec << ", " << write.length << " bytes, " << write.records
       << " records}";
}

struct MergeCase {
  const char* name;
  std::vector<Record> records;
  std::vector<Write> writes;
};

void PrintTo(const MergeCase& row, std::ostream* out) { *out << row.name; }

// n records of `size` bytes each, touching, from `address` up.
std::vector<Record> Run(WORD address, int n, std::size_t size) {
  std::vector<Record> records;
  // The sum is wider than an address, so the cast brings it back to 16 bits; a run past 0xFFFF
  // would wrap to 0.
  for (int i = 0; i < n; ++i) records.push_back({static_cast<WORD>(address + i * size), size});
  return records;
}

// In the row with 60 records of 80 bytes, 51 records fill 4080 bytes and the next gives its first
// 16 to reach 4096. Its other 64 and the last 8 records make 64 + 640 = 704 bytes, and it is
// counted there: 9 records.
std::vector<MergeCase> MergeCases() {
  return {
      {"RecordsThatTouchAreOneWrite", {{0x0000, 3}, {0x0003, 16}, {0x0013, 2}}, {{0x0000, 21, 3}}},
      {"AGapStartsAnotherWrite", {{0x0000, 3}, {0x0004, 2}}, {{0x0000, 3, 1}, {0x0004, 2, 1}}},
      {"OnlyTheNextRecordInTheFileJoins", {{0x0003, 2}, {0x0000, 3}}, {{0x0003, 2, 1}, {0x0000, 3, 1}}},
      {"AnOverlapStartsAnotherWrite", {{0x0000, 4}, {0x0002, 4}}, {{0x0000, 4, 1}, {0x0002, 4, 1}}},
      // The 8 KiB helper of the benchmark: 512 records of 16 bytes.
      {"EightKibInSixteenByteRecords", Run(0x0000, 512, 16), {{0x0000, 4096, 256}, {0x1000, 4096, 256}}},
      {"NoWriteHoldsMoreThan4096Bytes", Run(0x0000, 60, 80), {{0x0000, 4096, 51}, {0x1000, 704, 9}}},
      {"RecordsThatTouchAt0x4000", {{0x3FF0, 16}, {0x4000, 16}}, {{0x3FF0, 16, 1}, {0x4000, 16, 1}}},
      {"ARecordAcross0x4000IsSplit", {{0x3FF8, 16}, {0x4008, 8}}, {{0x3FF8, 8, 0}, {0x4000, 16, 2}}},
      {"ARecordAcross0xE000IsSplit", {{0xDFFC, 8}}, {{0xDFFC, 4, 0}, {0xE000, 4, 1}}},
      {"ACpucsRecordIsItsOwnWriteInItsPlace",
       {{0x0000, 3}, {0xE600, 1}, {0x0003, 2}},
       {{0x0000, 3, 1}, {0xE600, 1, 1}, {0x0003, 2, 1}}},
      {"ARecordOverCpucsIsSplitAroundIt",
       {{0xE5F0, 16}, {0xE600, 4}},
       {{0xE5F0, 16, 1}, {0xE600, 1, 0}, {0xE601, 3, 1}}},
      {"ARecordWithoutDataCountsInTheNextWrite", {{0x0000, 3}, {0x0003, 0}, {0x0003, 2}}, {{0x0000, 5, 3}}},
      {"ARecordWithoutDataAtTheEnd", {{0x0000, 3}, {0x0040, 0}}, {{0x0000, 3, 1}, {0x0000, 0, 1}}},
      {"ARecordPast0xFFFFGoesOnAt0", {{0xFFFE, 4}}, {{0xFFFE, 2, 0}, {0x0000, 2, 1}}},
  };
}

class RamWriteMergerTable : public testing::TestWithParam<MergeCase> {};

TEST_P(RamWriteMergerTable, GivesTheWritesInFileOrder) {
  const MergeCase& row = GetParam();
  std::vector<Write> writes;
  Bytes sent;
  RamWriteMerger merger([&](const RamWrite& write) {
    writes.push_back({write.address, write.data.size(), write.records});
    sent.insert(sent.end(), write.data.begin(), write.data.end());
  });
  Bytes given;
  BYTE next = 1;
  int recordCount = 0;
  for (const Record& record : row.records) {
    Bytes data(record.length);
    // Numbering the bytes through all records makes a lost or swapped one show up in the
    // comparison. The numbers repeat after 256 bytes.
    for (BYTE& byte : data) byte = next++;
    merger.Add(record.address, data.data(), data.size());
    given.insert(given.end(), data.begin(), data.end());
    ++recordCount;
  }
  // Must come before the comparisons: it hands over what is still pending, such as a last record
  // without data, which had been waiting for a next write to count in.
  merger.Finish();
  EXPECT_EQ(writes, row.writes);
  // Every byte goes once, in file order, and every record is counted once.
  EXPECT_EQ(sent, given);
  int counted = 0;
  for (const Write& write : writes) {
    counted += write.records;
    EXPECT_LE(write.length, kRamWriteLimit);
    // A write without data has no last byte, and length - 1 would wrap.
    if (write.length > 0) {
      const std::uint32_t last = write.address + write.length - 1;
      // Both ends must be on the same side of each border. A write of 32 bytes from 0x3FF0 would
      // end at 0x400F and fail.
      EXPECT_EQ(write.address < kChipRamGapStart, last < kChipRamGapStart) << "crosses 0x4000";
      EXPECT_EQ(write.address < kChipRamGapEnd, last < kChipRamGapEnd) << "crosses 0xE000";
      if (write.address <= 0xE600 && last >= 0xE600) {
        EXPECT_EQ(write.length, 1u) << "CPUCS shares its write";
      }
    }
  }
  EXPECT_EQ(counted, recordCount);
}

INSTANTIATE_TEST_SUITE_P(Files, RamWriteMergerTable, testing::ValuesIn(MergeCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
