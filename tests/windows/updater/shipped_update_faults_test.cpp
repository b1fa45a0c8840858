// Faults during an update through the shipped Qm520FirmwareUpdate.exe over the driver double:
// an EEPROM that reads back one byte wrong, and the controller unplugged after each transfer
// of the update in turn. The boxes, the status line, the program's end and the driver calls
// after the fault are checked.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "tests/windows/updater/shipped_update_run.h"

namespace qm520win {
namespace {

constexpr char kNotice[] = "Turn off device and\nunplug usb cable.\n\n";
constexpr char kOpenFailed[] = "Failed to open USB port!!!";
constexpr char kResetFailed[] = "Could not reset CPU!!!";
// The transfers of a full update with the shipped files: the CPU hold, three RAM records, the
// release, two EEPROM writes and two reads.
constexpr std::size_t kUpdateTransfers = 9;
// The transfers of the program's start-up qmQuery, before the update: the command and its reply.
constexpr std::size_t kStartupTransfers = 2;

// An update with the controller unplugged after `after` of its transfers.
ShippedUpdate RunUnpluggedUpdate(std::size_t after) {
  ShippedUpdate run = RunShippedUpdate("unplug:" + std::to_string(kStartupTransfers + after));
  EXPECT_EQ(run.log.queries.size(), 1u);
  if (!run.log.queries.empty()) {
    const auto [first, end] = run.log.queries[0];
    std::size_t requests = 0;
    for (std::size_t i = first; i < end && i < run.log.calls.size(); ++i) {
      requests += run.log.calls[i].kind == DriverCall::Kind::Request;
    }
    EXPECT_EQ(requests, kStartupTransfers) << "the start-up query's transfers";
  }
  return run;
}

std::vector<std::string> TextsOf(const std::vector<SeenBox>& boxes) {
  std::vector<std::string> texts;
  for (const SeenBox& box : boxes) texts.push_back(box.text);
  return texts;
}

void ExpectEndsWithTheNotice(const ShippedUpdate& run) {
  ASSERT_FALSE(run.boxes.empty());
  EXPECT_EQ(run.boxes.back().caption, "INFORMATION");
  EXPECT_EQ(run.boxes.back().text, kNotice);
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_EQ(run.log.openLinks, 0);
}

TEST(ShippedUpdateFaults, MismatchIsReportedWithItsByteAndLineAndTheUpdateIsNotVerified) {
  // Address 20: byte 4 of chunk 1 of the 25-byte image.
  const ShippedUpdate run = RunShippedUpdate("mismatch:20");
  ASSERT_TRUE(run.started);
  ASSERT_TRUE(run.logRead);
  ASSERT_EQ(run.boxes.size(), 2u) << testing::PrintToString(TextsOf(run.boxes));
  EXPECT_EQ(run.boxes[0].caption, "Qm520FirmwareUpdate");
  EXPECT_EQ(run.boxes[0].text, "Byte: 4 at line#: 1 are not the same");
  ExpectEndsWithTheNotice(run);
  EXPECT_EQ(run.status, "Verifing Device...");
}

struct UnplugCase {
  std::size_t after;                    // transfers of the update that went through
  std::vector<std::string> errorBoxes;  // before the closing notice
};

// The RAM pass goes on through failing records and reports the failed release; the EEPROM
// passes end silently at their first failed request; every pass after the unplug cannot open.
const UnplugCase kUnplugCases[] = {
    {0, {kOpenFailed, kOpenFailed, kOpenFailed}},
    {1, {kResetFailed, kOpenFailed, kOpenFailed}},
    {2, {kResetFailed, kOpenFailed, kOpenFailed}},
    {3, {kResetFailed, kOpenFailed, kOpenFailed}},
    {4, {kResetFailed, kOpenFailed, kOpenFailed}},
    {5, {kOpenFailed, kOpenFailed}},
    {6, {kOpenFailed}},
    {7, {kOpenFailed}},
    {8, {}},
};

class ShippedUpdateUnplug : public ::testing::TestWithParam<UnplugCase> {};

TEST_P(ShippedUpdateUnplug, EndsWithTheNoticeUnverifiedAndNothingAfterTheUnplugGetsThrough) {
  const UnplugCase& c = GetParam();
  const ShippedUpdate run = RunUnpluggedUpdate(c.after);
  ASSERT_TRUE(run.started);
  ASSERT_TRUE(run.logRead);
  std::vector<std::string> expected = c.errorBoxes;
  expected.push_back(kNotice);
  EXPECT_EQ(TextsOf(run.boxes), expected);
  for (std::size_t i = 0; i + 1 < run.boxes.size(); ++i) {
    EXPECT_EQ(run.boxes[i].caption, "ERROR");
  }
  ExpectEndsWithTheNotice(run);
  EXPECT_EQ(run.status.find("Verified"), std::string::npos) << run.status;

  // Exactly the first `after` requests succeed; after the first failure every request fails
  // as the driver fails on a controller that went away, every open fails as with no device,
  // and an EEPROM pass sends nothing after its failed request.
  std::size_t succeeded = 0;
  bool gone = false, eepromFailedInPass = false;
  for (const DriverCall& call : run.log.ProgramCalls()) {
    if (call.kind == DriverCall::Kind::Open) {
      eepromFailedInPass = false;
      if (gone || c.after == 0) {
        EXPECT_FALSE(call.succeeded);
        EXPECT_EQ(call.error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
      }
    } else if (call.kind == DriverCall::Kind::Request) {
      EXPECT_FALSE(eepromFailedInPass) << "a request after the pass's failed EEPROM request";
      if (call.succeeded) {
        EXPECT_FALSE(gone) << "a request succeeded after one failed";
        ++succeeded;
      } else {
        gone = true;
        EXPECT_EQ(call.error, static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
        if (call.code == 0x222059) eepromFailedInPass = true;
      }
    }
  }
  EXPECT_EQ(succeeded, c.after);
}

INSTANTIATE_TEST_SUITE_P(AfterEachTransfer, ShippedUpdateUnplug, ::testing::ValuesIn(kUnplugCases),
                         [](const auto& info) { return "After" + std::to_string(info.param.after); });

TEST(ShippedUpdateFaults, AnUnplugAfterTheLastTransferLeavesAVerifiedUpdate) {
  const ShippedUpdate run = RunUnpluggedUpdate(kUpdateTransfers);
  ASSERT_TRUE(run.logRead);
  ASSERT_EQ(run.boxes.size(), 1u);
  ExpectEndsWithTheNotice(run);
  EXPECT_EQ(run.status, "Device Verified...");
}

}  // namespace
}  // namespace qm520win
