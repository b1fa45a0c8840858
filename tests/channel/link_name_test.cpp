/*
 * Checks how a link name is turned into a controller index, or into no index when the name is not
 * valid. Each row of the table is one name with its expected result.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <optional>

#include "platform/ezusb/link_name.h"

namespace {

// An empty optional means the name belongs to no controller.
struct LinkCase {
  const char* name;
  std::optional<std::size_t> controller;
};

void PrintTo(const LinkCase& c, std::ostream* out) { *out << (c.name ? c.name : "(null)"); }

class LinkNames : public testing::TestWithParam<LinkCase> {};

TEST_P(LinkNames, NameTheirController) {
  EXPECT_EQ(ezusb::ControllerIndexOfLink(GetParam().name), GetParam().controller)
      << (GetParam().name ? GetParam().name : "(null)");
}

// The index is the last character's distance from '0': ':' follows '9' and gives 10, 'p' is 0x70 -
// 0x30 = 64. Letter case matters, and null is refused like any other bad name.
INSTANTIATE_TEST_SUITE_P(
    Driver, LinkNames,
    testing::Values(LinkCase{"2qm5s-0", 0}, LinkCase{"2qm5s-3", 3}, LinkCase{"2qm5s-9", 9},
                    LinkCase{"2qm5s-:", 10}, LinkCase{"2qm5s-p", 64},
                    LinkCase{"2qm5s-q", std::nullopt},    // past the last instance
                    LinkCase{"2qm5s-/", std::nullopt},    // below the first
                    LinkCase{"2qm5s-", std::nullopt},     // a zero character cut the name
                    LinkCase{"2qm5s-00", std::nullopt},   // one instance character only
                    LinkCase{"2qm5t-0", std::nullopt}, LinkCase{"2QM5S-0", std::nullopt},
                    LinkCase{"", std::nullopt}, LinkCase{nullptr, std::nullopt}));

}  // namespace
