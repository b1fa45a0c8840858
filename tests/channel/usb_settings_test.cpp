#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

#include "platform/usb/usb_settings.h"

namespace {

using usb::UsbId;

TEST(ControllerIdTable, DefaultsToTheBareChip) {
  EXPECT_EQ(usb::ParseIdTable(nullptr), std::vector<UsbId>{usb::kDefaultControllerId});
  EXPECT_EQ(usb::ParseIdTable(""), std::vector<UsbId>{usb::kDefaultControllerId});
}

struct IdTableCase {
  const char* text;
  std::vector<UsbId> ids;
  std::string rejected;
};

void PrintTo(const IdTableCase& c, std::ostream* out) { *out << '"' << c.text << '"'; }

class ControllerIdTables : public testing::TestWithParam<IdTableCase> {};

TEST_P(ControllerIdTables, ReplaceTheDefault) {
  std::string rejected;
  EXPECT_EQ(usb::ParseIdTable(GetParam().text, &rejected), GetParam().ids);
  EXPECT_EQ(rejected, GetParam().rejected);
}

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
};

void PrintTo(const TimeoutCase& c, std::ostream* out) { *out << (c.text ? c.text : "(null)"); }

class TransferTimeouts : public testing::TestWithParam<TimeoutCase> {};

TEST_P(TransferTimeouts, AreAPositiveNumberOrTheDefault) {
  EXPECT_EQ(usb::ParseTimeoutMs(GetParam().text), GetParam().milliseconds)
      << (GetParam().text ? GetParam().text : "(null)");
}

INSTANTIATE_TEST_SUITE_P(Driver, TransferTimeouts,
                         testing::Values(TimeoutCase{nullptr, 3000}, TimeoutCase{"", 3000},
                                         TimeoutCase{"400", 400}, TimeoutCase{"0", 3000},
                                         TimeoutCase{"-5", 3000}, TimeoutCase{"12x", 3000},
                                         TimeoutCase{"abc", 3000}));

}  // namespace
