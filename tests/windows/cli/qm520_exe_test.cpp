// The shipped qm520.exe under Wine over the driver double, as a script runs it: list (text and
// JSON, two controllers and none), query --json (the first controller and the second), and
// update (the image ends in the EEPROM; a mismatch; an unplug during the write pass). The
// library's MessageBoxA boxes come out as lines on stderr, and no window is left waiting.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/windows/cli/qm520_expected.h"
#include "tests/windows/cli/qm520_run.h"

namespace qm520win {
namespace {

using nlohmann::json;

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
  ASSERT_FALSE(image.empty());
  const Qm520Run run = RunQm520("update");
  EXPECT_EQ(run.exitCode, 0u) << run.err;
  EXPECT_EQ(run.err, VerifiedUpdateText());
  ASSERT_TRUE(run.logRead);
  ASSERT_GE(run.log.eeprom.size(), image.size());
  EXPECT_EQ(std::vector<BYTE>(run.log.eeprom.begin(), run.log.eeprom.begin() + image.size()), image);
  // Every byte of the image went out through the passes' EEPROM writes (the first block with
  // its boot byte held back until the rest is written), and all of it was read back.
  std::vector<bool> written(image.size(), false);
  std::size_t writes = 0, reads = 0;
  for (const DriverCall& call : run.log.calls) {
    if (call.code != 0x222059 || call.record.size() < 8) continue;
    const std::size_t address = call.record[6] | call.record[7] << 8;
    if (call.record[0] == 0) {
      ++writes;
      for (std::size_t i = 0; i < call.dataSent.size() && address + i < image.size(); ++i) written[address + i] = true;
    } else {
      reads += call.dataReturned.size();
    }
  }
  EXPECT_GE(writes, (image.size() + 63) / 64);  // our helper's 64-byte blocks
  EXPECT_EQ(std::count(written.begin(), written.end(), false), 0);
  EXPECT_GE(reads, image.size());
  EXPECT_EQ(run.log.openLinks, 0);
}

// The read-back before the boot marker finds it: the write stops there, the marker unwritten.
TEST(Qm520Exe, UpdateWithAMismatchSaysWhereAndExitsFive) {
  const Qm520Run run = RunQm520("update", 1, "mismatch:20");
  EXPECT_EQ(run.exitCode, 5u) << run.err;
  EXPECT_NE(run.err.find("qm520: Byte: 4 at line#: 1 are not the same\n"), std::string::npos) << run.err;
  const std::string bytes = std::to_string(ShippedImage().size());
  EXPECT_NE(run.err.find("Writing to device... 100% " + bytes + "/" + bytes + " bytes (stopped)\n"), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("Verifing Device... "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("qm520: update: the EEPROM of instance 0 differs from "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(" at byte 20 (0x0014)\n"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("Device Verified..."), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("Done writing..."), std::string::npos) << run.err;
}

TEST(Qm520Exe, UpdateUnpluggedAfterTheRamLoadIsNotVerifiedAndExitsOne) {
  // The RAM pass's twelve transfers go through (the CPU hold, ten merged record writes, the
  // release) and the helper's answer to the block-size request; the write's first finds the
  // controller gone.
  const Qm520Run run = RunQm520("update", 1, "unplug:13");
  EXPECT_EQ(run.exitCode, 1u) << run.err;
  EXPECT_EQ(run.err,
            PassEnd("Vend_Ax loaded...", HelperLines(), "records") +
                "Writing to device...   0% 0/" + std::to_string(ShippedImage().size()) + " bytes (stopped)\n"
                "ERROR: Failed to open USB port!!!\n"
                "Verifing Device... (stopped)\n"
                "INFORMATION: Turn off device and unplug usb cable.\n"
                "qm520: update: the EEPROM of instance 0 was not verified: the controller went away during the "
                "EEPROM write at byte 0 (0x0000); plug it back in and run qm520 update again\n");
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
  // The console is 80 columns wide: a longer line reads back as rows of 80, their trailing
  // blanks dropped.
  std::string wrapped;
  std::istringstream lines(VerifiedUpdateText());
  for (std::string line; std::getline(lines, line);) {
    do {
      std::string row = line.substr(0, 80);
      line.erase(0, row.size());
      while (!row.empty() && row.back() == ' ') row.pop_back();
      wrapped += row + "\n";
    } while (!line.empty());
  }
  EXPECT_EQ(run.out, wrapped);
  ASSERT_TRUE(run.logRead);
  EXPECT_EQ(run.log.openLinks, 0);
}

// update --all runs one qm520.exe per controller (CreateProcess, child_runs_win32.cpp), each
// over a double of its own, and sums them up.
TEST(Qm520Exe, UpdateAllRunsOneChildPerControllerAndSumsThemUp) {
  const Qm520Run run = RunQm520("update --all", 2);
  EXPECT_EQ(run.exitCode, 0u) << run.err;
  EXPECT_NE(run.out.find("\n0 "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\n1 "), std::string::npos) << run.out;
  std::size_t verified = 0;
  for (std::size_t at = run.out.find("ok      verified"); at != std::string::npos;
       at = run.out.find("ok      verified", at + 1)) {
    ++verified;
  }
  EXPECT_EQ(verified, 2u) << run.out;
  EXPECT_EQ(run.err.rfind("qm520: updating 2 controllers at once\n", 0), 0u) << run.err;
  // Each controller's lines are led by its instance and its link, as list names it.
  for (const char* label : {"0 \\\\.\\2qm5s-0", "1 \\\\.\\2qm5s-1"}) {
    EXPECT_NE(run.err.find(std::string(label) + ": Device Verified... 100%"), std::string::npos) << label << "\n"
                                                                                                  << run.err;
  }
}

// The help describes Windows: what --usb-timeout reaches there, where the default files are,
// and no Linux folders, udev rule or man page.
TEST(Qm520Exe, HelpDescribesWindows) {
  for (const char* arguments : {"--help", "update --help", "verify --help", "query --help"}) {
    SCOPED_TRACE(arguments);
    const Qm520Run run = RunQm520(arguments);
    EXPECT_EQ(run.exitCode, 0u) << run.err;
    EXPECT_NE(run.out.find("--usb-timeout"), std::string::npos) << run.out;
    for (const char* linux : {"lib/qm520", "udev", "man qm520"}) {
      EXPECT_EQ(run.out.find(linux), std::string::npos) << linux << " in\n" << run.out;
    }
  }
  EXPECT_NE(RunQm520("query --help").out.find("Milliseconds each WinUSB transfer may take"), std::string::npos);
  EXPECT_NE(RunQm520("update --help").out.find("beside qm520.exe"), std::string::npos);
  EXPECT_NE(RunQm520("--help").out.find("6  not given on Windows"), std::string::npos);
}

// image try boots the image on the emulated chip linked into qm520.exe, as on Linux, and update
// refuses an image with ids the id table does not hold before it opens any link.
TEST(Qm520Exe, ImageTryRunsTheImageAndUpdateRefusesIdsOutsideTheTable) {
  const Qm520Run shipped = RunQm520("image try --json \"{folder}QM520I2.iic\"", 0);
  ASSERT_EQ(shipped.exitCode, 0u) << shipped.err;
  const json trial = json::parse(shipped.out);
  EXPECT_EQ(trial["verdict"], "controller");
  EXPECT_EQ(trial["runs"], "stand_in_firmware");
  EXPECT_FALSE(trial["query"]["version"].is_null());

  char temp[MAX_PATH];
  ASSERT_GT(GetTempPathA(MAX_PATH, temp), 0u);
  const std::string other = std::string(temp) + "qm520-exe-other-ids.iic";
  std::ofstream(other, std::ios::binary) << std::string("\xC0\x09\x12\x01\x00\x34\x12\x00", 8);
  const Qm520Run tried = RunQm520("image try \"" + other + "\"", 0);
  EXPECT_EQ(tried.exitCode, 1u) << tried.err;
  EXPECT_NE(tried.out.find("  enumerates as: 1209:0001, device id 0x1234\n"), std::string::npos) << tried.out;

  const Qm520Run refused = RunQm520("update --image \"" + other + "\"", 1);
  EXPECT_EQ(refused.exitCode, 4u) << refused.err;
  EXPECT_NE(refused.err.find("enumerates as 1209:0001 on the emulated chip"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("; --force-ids writes it anyway (nothing was sent)\n"), std::string::npos) << refused.err;
  ASSERT_TRUE(refused.logRead);
  EXPECT_TRUE(OpenedLinks(refused.log).empty()) << "a link was opened";
  DeleteFileA(other.c_str());
}

}  // namespace
}  // namespace qm520win
