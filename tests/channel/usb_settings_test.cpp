/*
 * Checks how text settings become the driver's USB ids and transfer timeout, and that the packaged
 * udev rule covers the default ids. Two parameterised suites feed one text per case to
 * ParseIdTable and ParseTimeoutMs and compare both the value and what was reported as rejected.
 * The last test reads the rule file named by QM520_UDEV_RULES line by line, sends each rule's ids
 * through the same ParseIdTable and compares the collected list with the table a null text gives.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/usb_common/usb_settings.h"

namespace {

using usb::UsbId;

// Null and empty text mean the same: no table was given, so the default id stands alone.
TEST(ControllerIdTable, DefaultsToTheBareChip) {
  EXPECT_EQ(usb::ParseIdTable(nullptr), std::vector<UsbId>{usb::kDefaultControllerId});
  EXPECT_EQ(usb::ParseIdTable(""), std::vector<UsbId>{usb::kDefaultControllerId});
}

struct IdTableCase {
  const char* text;
  std::vector<UsbId> ids;
  // The refused entries, joined by commas in their order; empty when none was refused.
  std::string rejected;
};

void PrintTo(const IdTableCase& c, std::ostream* out) { *out << '"' << c.text << '"'; }

class ControllerIdTables : public testing::TestWithParam<IdTableCase> {};

// Given text replaces the default even when nothing in it is valid: "12345:1,1234" yields an empty
// table, not the bare chip.
TEST_P(ControllerIdTables, ReplaceTheDefault) {
  std::string rejected;
  EXPECT_EQ(usb::ParseIdTable(GetParam().text, &rejected), GetParam().ids);
  EXPECT_EQ(rejected, GetParam().rejected);
}

// Hexadecimal digits may be of either case, fewer than four are accepted (4b4 is 0x04b4), and five
// are refused. A bad entry does not spoil its neighbours. Empty entries between or after commas
// are skipped without being reported, so "1234:,:5678,," rejects just "1234:,:5678".
INSTANTIATE_TEST_SUITE_P(
    Driver, ControllerIdTables,
    testing::Values(IdTableCase{"1234:abcd", {{0x1234, 0xabcd}}, ""},
                    IdTableCase{"1234:ABCD, 04b4:8613", {{0x1234, 0xabcd}, {0x04b4, 0x8613}}, ""},
                    IdTableCase{"zzzz:0001,04b4:8613", {{0x04b4, 0x8613}}, "zzzz:0001"},
                    IdTableCase{"12345:1,1234", {}, "12345:1,1234"},
                    IdTableCase{"1234:,:5678,,", {}, "1234:,:5678"},
                    IdTableCase{"4b4:8613", {{0x04b4, 0x8613}}, ""}));

struct TimeoutCase {
  const char* text;
  unsigned milliseconds;
  bool rejected;  // worth a warning: text given, but not a valid number
};

void PrintTo(const TimeoutCase& c, std::ostream* out) { *out << (c.text ? c.text : "(null)"); }

class TransferTimeouts : public testing::TestWithParam<TimeoutCase> {};

TEST_P(TransferTimeouts, AreAPositiveNumberOrTheDefault) {
  // Starts as the opposite of the expected flag, so a parser that leaves it unwritten fails the
  // case.
  bool rejected = !GetParam().rejected;
  EXPECT_EQ(usb::ParseTimeoutMs(GetParam().text, &rejected), GetParam().milliseconds);
  EXPECT_EQ(rejected, GetParam().rejected);
}

// The upper limit is inclusive, and a value beyond it falls back to 3000 instead of being clamped:
// 600001 gives 3000, not 600000. The twenty-digit text exceeds 64 bits and must be refused, not
// wrapped.
INSTANTIATE_TEST_SUITE_P(Driver, TransferTimeouts,
                         testing::Values(TimeoutCase{nullptr, 3000, false}, TimeoutCase{"", 3000, false},
                                         TimeoutCase{"400", 400, false}, TimeoutCase{"600000", 600000, false},
                                         TimeoutCase{"600001", 3000, true}, TimeoutCase{"0", 3000, true},
                                         TimeoutCase{"-5", 3000, true}, TimeoutCase{"12x", 3000, true},
                                         TimeoutCase{"abc", 3000, true},
                                         TimeoutCase{"99999999999999999999", 3000, true}));

// The value of KEY=="value" in a udev rule line, or empty.
std::string RuleMatch(const std::string& line, const std::string& key) {
  // For the key ATTR{idVendor} this is ATTR{idVendor}==" with the opening quote, so an assignment
  // with a single = does not match.
  const std::string opening = key + "==\"";
  const auto start = line.find(opening);
  if (start == std::string::npos) return {};
  const auto end = line.find('"', start + opening.size());
  // A value without its closing quote counts as empty, which the length checks below then refuse.
  return end == std::string::npos ? std::string() : line.substr(start + opening.size(), end - start - opening.size());
}

// The udev rule that ships in packaging/ lets the logged-in user open exactly the devices the
// driver takes for controllers by default: an id missing there locks every ordinary user out.
TEST(UdevRule, GrantsAccessToTheDefaultIdTable) {
  std::ifstream rules(QM520_UDEV_RULES);
  // Stops with the path when the file cannot be opened, before an empty list could pass for a
  // mismatch of ids.
  ASSERT_TRUE(rules) << QM520_UDEV_RULES;
  std::vector<UsbId> granted;
  for (std::string line; std::getline(rules, line);) {
    if (line.empty() || line[0] == '#') continue;
    SCOPED_TRACE(line);
    EXPECT_NE(line.find("SUBSYSTEM==\"usb\""), std::string::npos);
    EXPECT_NE(line.find("TAG+=\"uaccess\""), std::string::npos);
    const std::string vendor = RuleMatch(line, "ATTR{idVendor}");
    const std::string product = RuleMatch(line, "ATTR{idProduct}");
    // udev compares the sysfs text: four lower-case hexadecimal digits.
    const auto table = usb::ParseIdTable((vendor + ":" + product).c_str());
    // ParseIdTable is more lenient than udev: it takes 4b4 or ABCD, which would never equal the
    // sysfs text. The raw text is therefore checked as well as the parsed id.
    ASSERT_EQ(vendor.size(), 4u);
    ASSERT_EQ(product.size(), 4u);
    ASSERT_EQ(vendor.find_first_not_of("0123456789abcdef"), std::string::npos);
    ASSERT_EQ(product.find_first_not_of("0123456789abcdef"), std::string::npos);
    ASSERT_EQ(table.size(), 1u);
    granted.push_back(table[0]);
  }
  // Vectors compare by order and count too, so the rules must follow the order of the default
  // table without repeats.
  EXPECT_EQ(granted, usb::ParseIdTable(nullptr));
}

}  // namespace
