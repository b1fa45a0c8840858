// qm520 update cut off at the points that matter, the controller powered on again each time:
// in the helper load, right after the first write (the header chunk, in the specified order),
// early and in the middle of the body, before and after the last write, and in the read-back.
// In its default order (the body first, read back, then the boot marker alone) the chip never
// runs half a firmware and one more qm520 update recovers it; with --dialog-order it runs half a
// firmware on its core while part of the body is new, which never finishes its enumeration, and
// only the EEPROM-disconnect jumper lets an update reach it again. The helper is our own firmware
// on the chip's core: as one that does not tell its block sizes (a double stalls its identity
// request: 16-byte chunks), as one that tells 64-byte pages (a double's answer), and as itself
// (128-byte pages); with block sizes the same holds for a cut after every transfer.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "emulator/stand_in_firmware.h"
#include "tests/cli/cli_test_env.h"
#include "tests/transfer/helper_double.h"
#include "tests/transfer/temp_folder.h"

namespace {

using qm520emu::Mode;

struct SweepCase {
  const char* name;
  bool dialogOrder;
  bool blocks;  // the helper tells its pages: 64-byte writes, long reads
  bool ownHelper = false;  // our helper's own identity answer (128-byte pages) rather than a double's
};

void PrintTo(const SweepCase& c, std::ostream* os) { *os << c.name; }

class UnplugSweepTest : public CliTest, public testing::WithParamInterface<SweepCase> {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    TestController(1).Unplug();  // instance 0 is the controller under test, or none
    image_ = qm520emu::MakeControllerImage({0x04B4, 0x8613, 1, 2, 2000});
    folder_.Write("image.iic", image_);
  }
  void TearDown() override {
    TestController().SetEepromDisconnected(false);
    TestController().PowerCycle();
  }

  CliRun Update(bool dialogOrder) const {
    std::vector<std::string> args{"update", "--helper", helper_, "--image", folder_.File("image.iic")};
    if (dialogOrder) args.push_back("--dialog-order");
    return RunCli(args);
  }
  bool EepromHoldsImage() const {
    const auto eeprom = TestController().Eeprom();
    return std::equal(image_.begin(), image_.end(), eeprom.begin());
  }
  // The transfer counts after which to cut: every one with blocks (they are few), else the
  // critical points of the write pass and a few more.
  static std::vector<std::size_t> CutPoints(const std::vector<qm520emu::ControlRecord>& controls, bool every) {
    if (every) {
      std::vector<std::size_t> all;
      for (std::size_t k = 1; k < controls.size(); ++k) all.push_back(k);
      return all;
    }
    std::vector<std::size_t> writes, reads;
    for (std::size_t i = 0; i < controls.size(); ++i) {
      if (controls[i].request != 0xA2) continue;
      (controls[i].requestType & 0x80 ? reads : writes).push_back(i);
    }
    const std::size_t first = writes.front(), last = writes.back();
    // In the read-back's middle (in the default order the body's, before the marker), and
    // before its last read (in the default order the verify pass's one read of byte 0).
    std::set<std::size_t> points{1,        first,    first + 1,           first + 2, first + 3, (first + last) / 2,
                                 last - 1, last,     last + 1,            reads[reads.size() / 2],
                                 reads.back(),       controls.size() - 1};
    return std::vector<std::size_t>(points.begin(), points.end());
  }

  TempFolder folder_;
  std::vector<unsigned char> image_;
  std::string helper_ = QM520_TEST_HELPER;
};

TEST_P(UnplugSweepTest, EveryCutIsRecoveredAsTheOrderPromises) {
  const bool dialogOrder = GetParam().dialogOrder;
  const bool blocks = GetParam().blocks;
  if (GetParam().ownHelper) helper_ = QM520_OWN_HELPER;
  if (!GetParam().ownHelper)
    TestController().SetHelperReply(kHelperIdentityRequest,
                                    blocks ? HelperIdentityAnswer(4096, 64) : std::vector<std::uint8_t>{});
  const std::size_t block = blocks ? 64 : 16;
  const auto oldEeprom = TestController().Eeprom();
  ASSERT_EQ(Update(dialogOrder).exit, 0);
  const auto points = CutPoints(TestController().Controls(), blocks);
  const std::size_t chunks = (image_.size() + block - 1) / block;
  // The chunks that hold code: the closing record (the last 5 bytes) is alike in both images.
  const std::size_t codeChunks = (image_.size() - 5 + block - 1) / block;

  std::size_t bricked = 0;
  for (const std::size_t k : points) {
    SCOPED_TRACE("unplugged after " + std::to_string(k) + " transfers");
    TestController().SetEeprom(oldEeprom);
    TestController().PowerCycle();
    ASSERT_EQ(TestController().GetMode(), Mode::ControllerFirmware);
    TestController().ClearLog();
    TestController().UnplugAfter(k);
    const CliRun cut = Update(dialogOrder);
    EXPECT_EQ(cut.exit, 1) << cut.err;
    EXPECT_NE(cut.err.find("was not verified"), std::string::npos) << cut.err;
    // A helper that tells its block sizes is never said not to, whichever request found the
    // controller gone.
    if (blocks) {
      EXPECT_EQ(cut.err.find(HelperFallbackText()), std::string::npos) << cut.err;
    }
    std::size_t written = 0;
    for (const auto& record : TestController().Controls())
      written += record.request == 0xA2 && !(record.requestType & 0x80);

    TestController().Replug();  // powered on again
    const Mode mode = TestController().GetMode();
    if (!dialogOrder) {
      // The writes: byte 0 alone, the rest of its chunk, the other chunks, the marker.
      const bool firmware = written == 0 || written == chunks + 2;
      EXPECT_EQ(mode, firmware ? Mode::ControllerFirmware : Mode::BareChip) << written << " writes";
    } else {
      // The old image is smaller than the new one: the new header's records run over what it
      // never held, from the first write until the last code chunk is in.
      EXPECT_EQ(mode == Mode::CodeOnCore, written >= 1 && written < codeChunks) << written << " writes";
    }
    if (mode == Mode::CodeOnCore) {
      // Half a firmware on the core serves no descriptors: the chip stays off the bus.
      ++bricked;
      EXPECT_FALSE(TestController().OnBus());
      const CliRun stuck = Update(dialogOrder);
      EXPECT_EQ(stuck.exit, 3) << stuck.err;
      EXPECT_NE(stuck.err.find("no controller attached"), std::string::npos) << stuck.err;
      EXPECT_FALSE(EepromHoldsImage());
      TestController().SetEepromDisconnected(true);
      TestController().PowerCycle();
    }
    const CliRun again = Update(dialogOrder);
    EXPECT_EQ(again.exit, 0) << again.err;
    EXPECT_TRUE(EepromHoldsImage());
    TestController().SetEepromDisconnected(false);
    TestController().PowerCycle();
    const CliRun query = RunCli({"query"});
    ASSERT_FALSE(Lines(query.out).empty()) << query.err;
    EXPECT_EQ(Lines(query.out).front(), "Firmware Version: 1.2") << query.err;
  }
  if (dialogOrder && !blocks) {
    EXPECT_EQ(bricked, 6u) << "right after the header chunk, early, mid-body and before the last chunk";
  } else if (dialogOrder) {
    EXPECT_EQ(bricked, codeChunks - 1) << "a cut after each write from the header block to the last code block";
  } else {
    EXPECT_EQ(bricked, 0u);
  }
}

// The EEPROM writes as they reach the controller: (address, first byte).
std::vector<std::pair<std::uint16_t, std::uint8_t>> EepromWrites() {
  std::vector<std::pair<std::uint16_t, std::uint8_t>> writes;
  for (const auto& record : TestController().Controls())
    if (record.request == 0xA2 && !(record.requestType & 0x80)) writes.emplace_back(record.value, record.data.at(0));
  return writes;
}

TEST_F(UnplugSweepTest, TheDefaultOrderWritesTheMarkerLastAndDialogOrderFirst) {
  // In 16-byte chunks, as for a helper that does not tell its block sizes.
  TestController().SetHelperReply(kHelperIdentityRequest, std::vector<std::uint8_t>{});
  ASSERT_EQ(Update(false).exit, 0);
  const auto headerLast = EepromWrites();
  ASSERT_EQ(headerLast.size(), 127u);
  // Byte 0 made no boot marker, alone; then the rest of its chunk, and the chunks after it.
  EXPECT_EQ(headerLast.front(), std::make_pair(std::uint16_t{0}, std::uint8_t{0xFF}));
  EXPECT_EQ(headerLast[1], std::make_pair(std::uint16_t{1}, std::uint8_t{image_[1]}));
  EXPECT_EQ(headerLast[2].first, 16);
  EXPECT_EQ(headerLast[125].first, 1984);
  EXPECT_EQ(headerLast.back(), std::make_pair(std::uint16_t{0}, std::uint8_t{0xC2}));
  // The marker alone, after every byte but it was read back.
  const auto controls = TestController().Controls();
  const auto marker = std::find_if(controls.rbegin(), controls.rend(), [](const qm520emu::ControlRecord& r) {
    return r.request == 0xA2 && !(r.requestType & 0x80);
  });
  ASSERT_NE(marker, controls.rend());
  EXPECT_EQ(marker->data.size(), 1u);
  const auto first = std::find_if(controls.begin(), controls.end(), [](const qm520emu::ControlRecord& r) {
    return r.request == 0xA2 && !(r.requestType & 0x80);
  });
  ASSERT_NE(first, controls.end());
  EXPECT_EQ(first->data.size(), 1u) << "byte 0 made no boot marker alone, before any other byte";
  std::size_t readBack = 0;
  for (auto r = std::next(marker.base(), -1); r != controls.begin() && !(r->request == 0xA2 && !(r->requestType & 0x80) && r->value == 1984);) {
    --r;
    if (r->request == 0xA2 && (r->requestType & 0x80)) readBack += r->data.size();
  }
  EXPECT_EQ(readBack, image_.size() - 1) << "the body read back before the marker";

  TestController().ClearLog();
  ASSERT_EQ(Update(true).exit, 0);
  const auto specified = EepromWrites();
  ASSERT_EQ(specified.size(), 125u);
  for (std::size_t i = 0; i < specified.size(); ++i) EXPECT_EQ(specified[i].first, 16 * i);
  EXPECT_EQ(specified.front().second, 0xC2);
  EXPECT_TRUE(EepromHoldsImage());
}

INSTANTIATE_TEST_SUITE_P(Orders, UnplugSweepTest,
                         testing::Values(SweepCase{"HeaderLast", false, false}, SweepCase{"DialogOrder", true, false},
                                         SweepCase{"HeaderLastInBlocks", false, true},
                                         SweepCase{"DialogOrderInBlocks", true, true},
                                         SweepCase{"HeaderLastOwnHelper", false, true, true},
                                         SweepCase{"DialogOrderOwnHelper", true, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
