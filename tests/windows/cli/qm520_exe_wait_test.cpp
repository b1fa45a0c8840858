// qm520.exe wait under Wine, where it lists the controllers afresh four times a second (as its
// help says): it returns at once with a controller there, named as list names it; it ends with
// exit 3 when none comes in time; and it returns when a controller bound to WinUSB appears while
// it waits.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "tests/windows/cli/qm520_run.h"

namespace qm520win {
namespace {

using nlohmann::json;

constexpr char kFirstWinUsbPath[] = "\\\\?\\usb#vid_04b4&pid_8613#qm520-00#{edeb157f-b128-463b-92ff-3e6622bad444}";

// The requests for the device list that one listing of the controllers makes (our INF's
// interface, then the USB device interface).
constexpr int kRequestsPerListing = 2;

TEST(Qm520ExeWait, ReturnsAtOnceWithTheControllerThere) {
  DoubleSetup setup;
  setup.links = 0;
  setup.winusb = 1;
  const Qm520Run run = RunQm520("wait --within 60", setup);
  ASSERT_TRUE(run.started);
  EXPECT_EQ(run.exitCode, 0u) << run.err;
  EXPECT_EQ(run.out, std::string("0  ") + kFirstWinUsbPath + "\n");
  EXPECT_EQ(run.err, "");
  ASSERT_TRUE(run.logRead);
  // The watch's first listing and the first look found it; the controller named is the one that
  // look found, with no listing more.
  EXPECT_EQ(run.log.winusbListings, 2 * kRequestsPerListing);
}

TEST(Qm520ExeWait, AsJsonNamesTheLinkWithNoBusPortOrIds) {
  const Qm520Run run = RunQm520("--json wait --within 60", 1);
  ASSERT_EQ(run.exitCode, 0u) << run.err;
  const json result = json::parse(run.out);
  EXPECT_EQ(result["command"], "wait");
  EXPECT_EQ(result["instance"], 0);
  EXPECT_EQ(result["node"], "\\\\.\\2qm5s-0");
  for (const char* field : {"bus", "port_path", "device_address", "id"}) EXPECT_TRUE(result[field].is_null()) << field;
  EXPECT_EQ(run.err, "");
}

TEST(Qm520ExeWait, TimesOutWithThreeWhenNoneComes) {
  const Qm520Run run = RunQm520("wait --within 0.6", 0);
  EXPECT_EQ(run.exitCode, 3u) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "qm520: no controller was attached within 0.6 s\n");
}

// Its help tells how it looks on Windows, where no hotplug event wakes it.
TEST(Qm520ExeWait, HelpSaysItListsTheControllers) {
  const Qm520Run run = RunQm520("wait --help", 0);
  EXPECT_EQ(run.exitCode, 0u) << run.err;
  EXPECT_NE(run.out.find("it lists the controllers four times a second"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("hotplug"), std::string::npos) << run.out;
}

TEST(Qm520ExeWait, ReturnsWhenAControllerAppears) {
  // The controller comes with the fourth listing: the watch's first and two looks go by empty.
  DoubleSetup setup;
  setup.links = 0;
  setup.winusb = 1;
  setup.plugAtListing = 3 * kRequestsPerListing + 1;
  const Qm520Run run = RunQm520("wait --within 60", setup);
  EXPECT_EQ(run.exitCode, 0u) << run.err;
  EXPECT_EQ(run.out, std::string("0  ") + kFirstWinUsbPath + "\n");
  EXPECT_EQ(run.err, "");
  ASSERT_TRUE(run.logRead);
  EXPECT_GE(run.log.winusbListings, setup.plugAtListing);
}

}  // namespace
}  // namespace qm520win
