// Faults during an update through the shipped Qm520FirmwareUpdate.exe over the driver double:
// an EEPROM that reads back one byte wrong, and the controller unplugged after each transfer
// of the update in turn. The boxes, the status line, the program's end and the driver calls
// after the fault are checked.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/windows/support/qmusb_module.h"
#include "tests/windows/updater/shipped_update_run.h"

namespace qm520win {
namespace {

constexpr char kNotice[] = "Turn off device and\nunplug usb cable.\n\n";
constexpr char kOpenFailed[] = "Failed to open USB port!!!";
constexpr char kResetFailed[] = "Could not reset CPU!!!";
// The transfers of a full update with the shipped files: the CPU hold, one per data record of
// the helper firmware, the release, and each 16-byte chunk of the image written and read back.
std::size_t HelperRecords() {
  std::ifstream in(ProgramFolder() + "Vend_Ax.hex");
  std::size_t records = 0;
  for (std::string line; std::getline(in, line);) records += line.size() > 8 && line.compare(7, 2, "00") == 0;
  return records;
}
std::size_t ImageChunks() {
  std::ifstream in(ProgramFolder() + "QM520I2.iic", std::ios::binary | std::ios::ate);
  return (static_cast<std::size_t>(in.tellg()) + 15) / 16;
}
const std::size_t kRamPass = 2 + HelperRecords();
const std::size_t kUpdateTransfers = kRamPass + 2 * ImageChunks();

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
  // Address 20: byte 4 of chunk 1 of the image.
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
UnplugCase CaseAfter(std::size_t after) {
  UnplugCase c{after, {}};
  if (after == 0) c.errorBoxes.push_back(kOpenFailed);                     // the RAM pass
  if (after > 0 && after < kRamPass) c.errorBoxes.push_back(kResetFailed);  // its release
  if (after <= kRamPass) c.errorBoxes.push_back(kOpenFailed);              // the write pass
  if (after <= kRamPass + ImageChunks()) c.errorBoxes.push_back(kOpenFailed);  // the verify pass
  return c;
}

// At the start, in each pass and at each pass's edges.
std::vector<UnplugCase> UnplugCases() {
  const std::size_t chunks = ImageChunks();
  std::vector<UnplugCase> cases;
  for (const std::size_t after : {std::size_t{0}, std::size_t{1}, kRamPass - 1, kRamPass, kRamPass + 1,
                                  kRamPass + chunks, kRamPass + chunks + 1, kUpdateTransfers - 1}) {
    if (cases.empty() || cases.back().after < after) cases.push_back(CaseAfter(after));
  }
  return cases;
}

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

INSTANTIATE_TEST_SUITE_P(AfterEachTransfer, ShippedUpdateUnplug, ::testing::ValuesIn(UnplugCases()),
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
