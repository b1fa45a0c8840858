// What qm520 makes of a helper's answer to its identity request: the block sizes it uses, or
// none (16-byte chunks).
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "tests/transfer/helper_double.h"
#include "updater/transfer/helper_identity.h"

namespace {

// The tag needs at least kHelperIdentityTagLength characters, since HelperIdentityAnswer copies
// that many without looking for an end.
std::vector<BYTE> Answer(const char* tag, unsigned blockSize, unsigned pageSize) {
  return HelperIdentityAnswer(blockSize, pageSize, tag);
}

struct IdentityCase {
  const char* name;
  std::vector<BYTE> answer;
  // Both are set or both empty: the test checks only write before it reads the two.
  std::optional<unsigned> write, read;  // nothing: 16-byte chunks
};

void PrintTo(const IdentityCase& row, std::ostream* out) { *out << row.name; }

std::vector<IdentityCase> IdentityCases() {
  // Without the last two bytes (the I2C address and its length) it still says what is needed.
  std::vector<BYTE> withoutAddress = Answer(kHelperIdentityTag, 4096, 64);
  // 22 bytes are the 16 of the tag and two each for the version, the longest request and the page
  // size.
  withoutAddress.resize(22);
  std::vector<BYTE> shortAnswer = withoutAddress;
  // The byte lost is the high half of the page size, which is 0 for 64, so this row turns on the
  // length alone.
  shortAnswer.pop_back();
  return {
      {"PageOf64", Answer(kHelperIdentityTag, 4096, 64), 64, 4096},
      {"PageOf128WritesBy64", Answer(kHelperIdentityTag, 4096, 128), 64, 4096},
      {"PageOf32", Answer(kHelperIdentityTag, 1024, 32), 32, 1024},
      {"LongestRequestAbove4096ReadsBy4096", Answer(kHelperIdentityTag, 0xFFFF, 64), 64, 4096},
      {"WithoutTheI2cAddress", withoutAddress, 64, 4096},
      {"AnotherTag", Answer("QM520-USB HELPER", 4096, 64), std::nullopt, std::nullopt},
      {"TooShort", shortAnswer, std::nullopt, std::nullopt},
      {"PageNoPowerOfTwo", Answer(kHelperIdentityTag, 4096, 48), std::nullopt, std::nullopt},
      {"PageBelow16", Answer(kHelperIdentityTag, 4096, 8), std::nullopt, std::nullopt},
      {"LongestRequestBelowAPage", Answer(kHelperIdentityTag, 32, 64), std::nullopt, std::nullopt},
  };
}

class HelperIdentityTable : public testing::TestWithParam<IdentityCase> {};

TEST_P(HelperIdentityTable, GivesTheBlockSizesOrNone) {
  const IdentityCase& row = GetParam();
  const auto identity = ParseHelperIdentity(row.answer.data(), row.answer.size());
  // An answer that does not parse and one whose sizes cannot be used both end as nothing here, so
  // a row does not tell which of the two steps refused it.
  const auto blocks = identity ? BlocksFor(*identity) : std::nullopt;
  ASSERT_EQ(blocks.has_value(), row.write.has_value());
  if (!blocks) return;
  EXPECT_EQ(blocks->write, *row.write);
  EXPECT_EQ(blocks->read, *row.read);
  EXPECT_EQ(identity->versionMajor, 1);
}

INSTANTIATE_TEST_SUITE_P(Answers, HelperIdentityTable, testing::ValuesIn(IdentityCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
