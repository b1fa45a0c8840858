// The shipped qm520.exe under Wine with controllers bound to WinUSB (the WinUSB double under the
// program and the library), alone and beside controllers behind the driver's links: list (text
// and JSON) numbers them as the library does, the link first; query --json and update reach the
// chosen WinUSB controller; update --all labels each controller by its link or device path.
#include <gtest/gtest.h>

#include <windows.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/windows/cli/qm520_expected.h"
#include "tests/windows/cli/qm520_run.h"

namespace qm520win {
namespace {

using nlohmann::json;

std::string LinkPath(int instance) { return "\\\\.\\2qm5s-" + std::to_string(instance); }

// The path SetupAPI gives for the index-th controller bound by our INF.
std::string WinUsbPath(int index) {
  return "\\\\?\\usb#vid_04b4&pid_8613#qm520-0" + std::to_string(index) + "#{edeb157f-b128-463b-92ff-3e6622bad444}";
}

DoubleSetup Controllers(int links, int winusb) {
  DoubleSetup setup;
  setup.links = links;
  setup.winusb = winusb;
  return setup;
}

// Which WinUSB controllers the run's transfers reached.
std::vector<bool> WinUsbReached(const DoubleRun& log) {
  std::vector<bool> reached;
  for (const DoubleRun::WinUsbController& controller : log.winusb) reached.push_back(controller.transfers > 0);
  return reached;
}

struct RouteCase {
  const char* name;
  int links, winusb;
  std::vector<std::string> nodes;  // by instance
  std::vector<bool> winusbRead;    // which WinUSB controllers list read the version of
};

void PrintTo(const RouteCase& c, std::ostream* out) { *out << c.name; }

class Qm520ExeRoutes : public ::testing::TestWithParam<RouteCase> {};

TEST_P(Qm520ExeRoutes, ListNumbersTheControllersAsTheLibraryDoes) {
  const RouteCase& c = GetParam();
  const Qm520Run run = RunQm520("list", Controllers(c.links, c.winusb));
  ASSERT_TRUE(run.started);
  EXPECT_EQ(run.exitCode, 0u) << run.err;
  std::string expected;
  for (std::size_t i = 0; i < c.nodes.size(); ++i) {
    expected += std::to_string(i) + "  " + c.nodes[i] + "  firmware 1.1\n";
  }
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(run.err, "");
  ASSERT_TRUE(run.logRead);
  EXPECT_EQ(WinUsbReached(run.log), c.winusbRead);
  EXPECT_EQ(run.log.winusbHandles, 0);
  EXPECT_EQ(run.log.openLinks, 0);
}

TEST_P(Qm520ExeRoutes, ListAsJsonGivesEachNodeWithNoBusPortOrIds) {
  const RouteCase& c = GetParam();
  const Qm520Run run = RunQm520("--json list", Controllers(c.links, c.winusb));
  ASSERT_EQ(run.exitCode, 0u) << run.err;
  const json list = json::parse(run.out);
  ASSERT_EQ(list.size(), c.nodes.size());
  for (std::size_t i = 0; i < c.nodes.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(list[i]["instance"], i);
    EXPECT_EQ(list[i]["node"], c.nodes[i]);
    EXPECT_EQ(list[i]["firmware_version"], "1.1");
    for (const char* field : {"bus", "port_path", "device_address", "id"}) EXPECT_TRUE(list[i][field].is_null()) << field;
    EXPECT_FALSE(list[i].contains("error"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Bindings, Qm520ExeRoutes,
    ::testing::Values(RouteCase{"WinUsbAlone", 0, 2, {WinUsbPath(0), WinUsbPath(1)}, {true, true}},
                      // Instance 0's link opens: the first WinUSB controller is not instance 0.
                      RouteCase{"LinkBeforeWinUsb", 1, 2, {LinkPath(0), WinUsbPath(1)}, {false, true}},
                      RouteCase{"LinksCoverEveryInstance", 2, 1, {LinkPath(0), LinkPath(1)}, {false}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Qm520ExeWinUsb, QueryAsJsonReadsTheChosenWinUsbController) {
  const Qm520Run run = RunQm520("-d 1 query --json", Controllers(0, 2));
  ASSERT_EQ(run.exitCode, 0u) << run.err;
  const json result = json::parse(run.out);
  EXPECT_EQ(result["instance"], 1);
  EXPECT_EQ(result["info"].get<std::vector<int>>(), kInfoBlock);
  EXPECT_EQ(result["firmware_version"], "1.1");
  EXPECT_EQ(run.err, "");
  ASSERT_TRUE(run.logRead);
  EXPECT_EQ(WinUsbReached(run.log), (std::vector<bool>{false, true}));
  EXPECT_EQ(run.log.winusbHandles, 0);
}

TEST(Qm520ExeWinUsb, UpdateWritesAndVerifiesTheImageOverWinUsb) {
  const std::vector<BYTE> image = ShippedImage();
  ASSERT_FALSE(image.empty());
  const Qm520Run run = RunQm520("update", Controllers(0, 1));
  EXPECT_EQ(run.exitCode, 0u) << run.err;
  EXPECT_EQ(run.err, VerifiedUpdateText());
  ASSERT_TRUE(run.logRead);
  ASSERT_EQ(run.log.winusb.size(), 1u);
  const std::vector<BYTE>& eeprom = run.log.winusb[0].eeprom;
  ASSERT_GE(eeprom.size(), image.size());
  EXPECT_EQ(std::vector<BYTE>(eeprom.begin(), eeprom.begin() + image.size()), image);
  // Every look at a driver's link found none, nothing was sent through one, and every WinUSB
  // handle was closed.
  for (const DriverCall& call : run.log.calls) {
    EXPECT_EQ(call.kind, DriverCall::Kind::Open);
    EXPECT_FALSE(call.succeeded) << call.path;
  }
  EXPECT_EQ(run.log.winusbHandles, 0);
}

// Each child of update --all is its own qm520.exe over doubles of its own made alike: the child
// for instance 1 finds the same second controller, bound to WinUSB.
TEST(Qm520ExeWinUsb, UpdateAllLabelsEachControllerByItsLinkOrDevicePath) {
  const Qm520Run run = RunQm520("update --all", Controllers(1, 2));
  EXPECT_EQ(run.exitCode, 0u) << run.err;
  EXPECT_EQ(run.err.rfind("qm520: updating 2 controllers at once\n", 0), 0u) << run.err;
  for (const std::string& label : {"0 " + LinkPath(0), "1 " + WinUsbPath(1)}) {
    EXPECT_NE(run.err.find(label + ": Device Verified... 100%"), std::string::npos) << label << "\n" << run.err;
  }
  EXPECT_EQ(run.err.find("bus 000"), std::string::npos) << run.err;
  // The summary names them the same way in its bus/port column.
  EXPECT_NE(run.out.find("\n0         " + LinkPath(0) + "  "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\n1         " + WinUsbPath(1) + "  ok"), std::string::npos) << run.out;
}

TEST(Qm520ExeWinUsb, UpdateAllAsJsonGivesEachNodeAndNoBusOrPort) {
  const Qm520Run run = RunQm520("--json update --all", Controllers(1, 2));
  ASSERT_EQ(run.exitCode, 0u) << run.err;
  const json outcomes = json::parse(run.out);
  ASSERT_EQ(outcomes.size(), 2u);
  const std::string nodes[] = {LinkPath(0), WinUsbPath(1)};
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(outcomes[i]["node"], nodes[i]);
    EXPECT_TRUE(outcomes[i]["bus"].is_null());
    EXPECT_TRUE(outcomes[i]["port_path"].is_null());
    EXPECT_EQ(outcomes[i]["result"], "ok");
  }
}

}  // namespace
}  // namespace qm520win
