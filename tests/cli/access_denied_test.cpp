// A user who may not open a controller's device node: its own exit status and the way to grant
// access, nothing sent, and "no access" for its row of the list. The tests may run as root, so
// the user's access is given to qm520 as a table of closed nodes.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>

#include "cli/commands/controller_checks.h"
#include "platform/usb/usb_device.h"
#include "tests/cli/cli_test_env.h"

namespace {

using nlohmann::json;

// The node of emulated controller index, as the bus lists it.
std::string NodeOf(std::size_t index) {
  const auto controllers = usb::ListControllers();
  EXPECT_GT(controllers.size(), index);
  return controllers.size() > index ? controllers[index].NodePath() : std::string();
}

qm520cli::NodeAccess Closing(std::set<std::string> closed) {
  return [closed = std::move(closed)](const std::string& node) { return closed.count(node) == 0; };
}

struct DeniedCase {
  const char* name;
  std::vector<std::string> args;  // addressed to instance 1
};

void PrintTo(const DeniedCase& c, std::ostream* os) { *os << c.name; }

class AccessDeniedTest : public CliTest, public testing::WithParamInterface<DeniedCase> {};

TEST_P(AccessDeniedTest, IsExitSixWithTheFixAndSendsNothing) {
  const auto before0 = Snapshot(0), before1 = Snapshot(1);
  const std::string node = NodeOf(1);
  const CliRun run = RunCliAs(Closing({node}), GetParam().args);
  EXPECT_EQ(run.exit, 6);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(Lines(run.err),
            (std::vector<std::string>{"qm520: no access to the controller at instance 1: this user may not open its "
                                      "device node " + node + "; nothing was sent",
                                      std::string("qm520: ") + qm520cli::kAccessFix}));
  EXPECT_EQ(run.err.find("no controller"), std::string::npos) << run.err;
  ExpectUntouched(0, before0);
  ExpectUntouched(1, before1);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, AccessDeniedTest,
    testing::Values(DeniedCase{"query", {"-d", "1", "query"}}, DeniedCase{"echo", {"-d", "1", "echo", "7"}},
                    DeniedCase{"goto_json", {"-d", "1", "goto", "9", "--json"}},
                    DeniedCase{"eeprom_write", {"-d", "1", "eeprom", "write", "1", "2", "3", "4", "5", "6", "7", "8"}},
                    DeniedCase{"update", {"-d", "1", "update"}}, DeniedCase{"verify", {"-d", "1", "verify"}}),
    [](const testing::TestParamInfo<DeniedCase>& info) { return std::string(info.param.name); });

TEST_F(CliTest, AnOpenNodeBesideAClosedOneIsServed) {
  const CliRun run = RunCliAs(Closing({NodeOf(1)}), {"query"});
  EXPECT_EQ(run.exit, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(TestController(0).BulkOut().size(), 1u);
}

TEST_F(CliTest, ListSaysNoAccessForThatRowAndHowToGrantIt) {
  const std::string node = NodeOf(0);
  const CliRun text = RunCliAs(Closing({node}), {"list"});
  EXPECT_EQ(text.exit, 0) << text.err;
  const auto rows = Lines(text.out);
  ASSERT_EQ(rows.size(), 2u) << text.out;
  EXPECT_EQ(rows[0].substr(rows[0].size() - std::string("no access (this user may not open " + node + ")").size()),
            "no access (this user may not open " + node + ")");
  EXPECT_NE(rows[1].find("firmware 1.1"), std::string::npos) << rows[1];
  EXPECT_EQ(Lines(text.err), std::vector<std::string>{std::string("qm520: no access to 1 controller: ") +
                                                      qm520cli::kAccessFix});
  // Nothing was asked of the closed one.
  EXPECT_TRUE(TestController(0).BulkOut().empty());

  const CliRun both = RunCliAs(Closing({node, NodeOf(1)}), {"list", "--json"});
  EXPECT_EQ(both.exit, 0);
  const json list = json::parse(both.out);
  ASSERT_EQ(list.size(), 2u);
  for (const auto& entry : list) {
    EXPECT_TRUE(entry["firmware_version"].is_null()) << entry;
    EXPECT_EQ(entry["error"], "no access") << entry;
  }
  EXPECT_EQ(Lines(both.err).back(), std::string("qm520: no access to 2 controllers: ") + qm520cli::kAccessFix);
}

}  // namespace
