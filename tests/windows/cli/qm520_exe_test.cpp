// The shipped qm520.exe under Wine over the driver double, as a script runs it: list (text and
// JSON, two controllers and none), query --json (the first controller and the second), and
// update (the image ends in the EEPROM; a mismatch; an unplug during the write pass). The
// library's MessageBoxA boxes come out as lines on stderr, and no window is left waiting.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/windows/cli/qm520_run.h"
#include "tests/windows/support/qmusb_module.h"

namespace qm520win {
namespace {

using nlohmann::json;

constexpr char kNoController[] =
    "qm520: no controller attached: check its USB cable and its power, and that the controller's driver is "
    "installed (README-Windows.txt)\n";
// The emulated controller's information block: firmware 1.1.
const std::vector<int> kInfoBlock{0, 81, 5, 2, 0, 0, 1, 1};

std::vector<BYTE> ShippedImage() {
  std::ifstream in(ProgramFolder() + "QM520I2.iic", std::ios::binary);
  return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The links the program's calls opened successfully, in order, each once.
std::vector<std::string> OpenedLinks(const DoubleRun& log) {
  std::vector<std::string> links;
  for (const DriverCall& call : log.calls) {
    if (call.kind == DriverCall::Kind::Open && call.succeeded &&
        (links.empty() || links.back() != call.path)) {
      links.push_back(call.path);
    }
  }
  return links;
}

TEST(Qm520Exe, ListShowsEachControllerByItsLinkWithItsFirmware) {
  const Qm520Run run = RunQm520("list", 2);
  ASSERT_TRUE(run.started);
  EXPECT_EQ(run.exitCode, 0u) << run.err;
  EXPECT_EQ(run.out, "0  \\\\.\\2qm5s-0  firmware 1.1\n1  \\\\.\\2qm5s-1  firmware 1.1\n");
  EXPECT_EQ(run.err, "");
  ASSERT_TRUE(run.logRead);
  EXPECT_EQ(run.log.openLinks, 0);
}

TEST(Qm520Exe, ListAsJsonHasNoBusPortOrIdsOnWindows) {
  const Qm520Run run = RunQm520("--json list", 2);
  ASSERT_EQ(run.exitCode, 0u) << run.err;
  const json list = json::parse(run.out);
  ASSERT_EQ(list.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const json& entry = list[i];
    EXPECT_EQ(entry["instance"], i);
    EXPECT_EQ(entry["node"], "\\\\.\\2qm5s-" + std::to_string(i));
    EXPECT_EQ(entry["firmware_version"], "1.1");
    for (const char* field : {"bus", "port_path", "device_address", "id"}) EXPECT_TRUE(entry[field].is_null()) << field;
    EXPECT_FALSE(entry.contains("error"));
  }
}

TEST(Qm520Exe, ListWithNoControllerSaysWhatToCheck) {
  const Qm520Run run = RunQm520("list", 0);
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, kNoController);
}

struct QueryCase {
  int controllers;
  int instance;
};

class Qm520ExeQuery : public ::testing::TestWithParam<QueryCase> {};

TEST_P(Qm520ExeQuery, QueryAsJsonReadsTheChosenControllersBlock) {
  const QueryCase c = GetParam();
  const Qm520Run run = RunQm520("-d " + std::to_string(c.instance) + " query --json", c.controllers);
  ASSERT_EQ(run.exitCode, 0u) << run.err;
  const json result = json::parse(run.out);
  EXPECT_EQ(result["command"], "query");
  EXPECT_EQ(result["instance"], c.instance);
  EXPECT_EQ(result["info"].get<std::vector<int>>(), kInfoBlock);
  EXPECT_EQ(result["firmware_version"], "1.1");
  EXPECT_EQ(result["firmware"], json::array({1, 1}));
  EXPECT_EQ(run.err, "");
  ASSERT_TRUE(run.logRead);
  // The command's exchange went to the chosen controller's link.
  const std::vector<std::string> opened = OpenedLinks(run.log);
  ASSERT_FALSE(opened.empty());
  EXPECT_EQ(opened.back(), "\\\\.\\2qm5s-" + std::to_string(c.instance));
}

INSTANTIATE_TEST_SUITE_P(Instances, Qm520ExeQuery, ::testing::Values(QueryCase{1, 0}, QueryCase{2, 1}),
                         [](const auto& info) { return "Instance" + std::to_string(info.param.instance); });

TEST(Qm520Exe, QueryWithNoControllerGivesTheLibrarysMessageAsALine) {
  const Qm520Run run = RunQm520("query --json", 0);
  EXPECT_EQ(run.exitCode, 3u);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, std::string("qmUSB: Failed to open the USB driver.  Please check the USB connection status.\n") +
                         kNoController);
}

TEST(Qm520Exe, UpdateWritesAndVerifiesTheImageWithItsProgress) {
  const std::vector<BYTE> image = ShippedImage();
  ASSERT_EQ(image.size(), 25u);
  const Qm520Run run = RunQm520("update");
  EXPECT_EQ(run.exitCode, 0u) << run.err;
  EXPECT_EQ(run.err,
            "Vend_Ax loaded... 100% 4/4 records\n"
            "Done writing... 100% 25/25 bytes\n"
            "Device Verified... 100% 25/25 bytes\n"
            "INFORMATION: Turn off device and unplug usb cable.\n");
  ASSERT_TRUE(run.logRead);
  ASSERT_GE(run.log.eeprom.size(), image.size());
  EXPECT_EQ(std::vector<BYTE>(run.log.eeprom.begin(), run.log.eeprom.begin() + image.size()), image);
  std::size_t eepromRequests = 0;
  for (const DriverCall& call : run.log.calls) eepromRequests += call.code == 0x222059;
  EXPECT_EQ(eepromRequests, 4u) << "two writes and two reads of 16 and 9 bytes";
  EXPECT_EQ(run.log.openLinks, 0);
}

TEST(Qm520Exe, UpdateWithAMismatchSaysWhereAndExitsFive) {
  const Qm520Run run = RunQm520("update", 1, "mismatch:20");
  EXPECT_EQ(run.exitCode, 5u) << run.err;
  EXPECT_NE(run.err.find("qm520: Byte: 4 at line#: 1 are not the same\n"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("Verifing Device...  64% 16/25 bytes (stopped)\n"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("qm520: update: the EEPROM of instance 0 differs from "), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("Device Verified..."), std::string::npos) << run.err;
}

TEST(Qm520Exe, UpdateUnpluggedAfterTheRamLoadIsNotVerifiedAndExitsOne) {
  // The RAM pass's five transfers go through (the CPU hold, three records, the release).
  const Qm520Run run = RunQm520("update", 1, "unplug:5");
  EXPECT_EQ(run.exitCode, 1u) << run.err;
  EXPECT_EQ(run.err,
            "Vend_Ax loaded... 100% 4/4 records\n"
            "ERROR: Failed to open USB port!!!\n"
            "Writing to device... (stopped)\n"
            "ERROR: Failed to open USB port!!!\n"
            "Verifing Device... (stopped)\n"
            "INFORMATION: Turn off device and unplug usb cable.\n"
            "qm520: update: the EEPROM of instance 0 was not verified: the controller failed or went away; run "
            "qm520 update again\n");
  ASSERT_TRUE(run.logRead);
  EXPECT_EQ(run.log.openLinks, 0);
}

// Wine's console takes the virtual terminal mode but shows the escape sequences as text, as an
// old console would: qm520 finds that out and writes each pass's line whole, with no escape
// sequence or half-erased line left on the screen. (A console that carries them out, as
// Windows 10's does, gets the redrawn bar.)
TEST(Qm520Exe, UpdateOnAConsoleThatShowsEscapesWritesWholeLines) {
  const Qm520Run run = RunQm520OnConsole("update");
  ASSERT_TRUE(run.started);
  EXPECT_EQ(run.exitCode, 0u) << run.out;
  EXPECT_EQ(run.out,
            "Vend_Ax loaded... 100% 4/4 records\n"
            "Done writing... 100% 25/25 bytes\n"
            "Device Verified... 100% 25/25 bytes\n"
            "INFORMATION: Turn off device and unplug usb cable.\n");
  ASSERT_TRUE(run.logRead);
  EXPECT_EQ(run.log.openLinks, 0);
}

}  // namespace
}  // namespace qm520win
