// What qm520 makes of a helper's answer to its identity request: the block sizes it uses, or
// none (16-byte chunks).
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "updater/transfer/helper_identity.h"

namespace {

std::vector<BYTE> Answer(const char* tag, unsigned blockSize, unsigned pageSize) {
  return {static_cast<BYTE>(tag[0]), static_cast<BYTE>(tag[1]), static_cast<BYTE>(tag[2]),
          static_cast<BYTE>(tag[3]), 1, 0, static_cast<BYTE>(blockSize & 0xFF), static_cast<BYTE>(blockSize >> 8),
          static_cast<BYTE>(pageSize & 0xFF), static_cast<BYTE>(pageSize >> 8)};
}

struct IdentityCase {
  const char* name;
  std::vector<BYTE> answer;
  std::optional<unsigned> write, read;  // nothing: 16-byte chunks
};

void PrintTo(const IdentityCase& row, std::ostream* out) { *out << row.name; }

std::vector<IdentityCase> IdentityCases() {
  std::vector<BYTE> shortAnswer = Answer("QMHF", 4096, 64);
  shortAnswer.pop_back();
  return {
      {"PageOf64", Answer("QMHF", 4096, 64), 64, 4096},
      {"PageOf128WritesBy64", Answer("QMHF", 4096, 128), 64, 4096},
      {"PageOf32", Answer("QMHF", 1024, 32), 32, 1024},
      {"LongestRequestAbove4096ReadsBy4096", Answer("QMHF", 0xFFFF, 64), 64, 4096},
      {"AnotherTag", Answer("XXXX", 4096, 64), std::nullopt, std::nullopt},
      {"TooShort", shortAnswer, std::nullopt, std::nullopt},
      {"PageNoPowerOfTwo", Answer("QMHF", 4096, 48), std::nullopt, std::nullopt},
      {"PageBelow16", Answer("QMHF", 4096, 8), std::nullopt, std::nullopt},
      {"LongestRequestBelowAPage", Answer("QMHF", 32, 64), std::nullopt, std::nullopt},
  };
}

class HelperIdentityTable : public testing::TestWithParam<IdentityCase> {};

TEST_P(HelperIdentityTable, GivesTheBlockSizesOrNone) {
  const IdentityCase& row = GetParam();
  const auto identity = ParseHelperIdentity(row.answer.data(), row.answer.size());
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
