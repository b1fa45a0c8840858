// The passes as qm520 shapes them on the emulated controller: the RAM load in merged writes, and
// the EEPROM in the helper's blocks when it tells them (16-byte chunks, told once, when not).
#include <string>

#include "tests/transfer/helper_double.h"
#include "tests/transfer/transfer_fixture.h"
#include "updater/transfer/helper_identity.h"

namespace {

// A front end's shape: merged load, the helper asked, its fallback notes kept.
struct Shaped {
  std::vector<std::string> notes;
  HelperBlockQuery query{[this](const std::string& text) { notes.push_back(text); }};
  TransferShape shape{true, &query};
};

std::vector<qm520emu::ControlRecord> Requests(const std::vector<qm520emu::ControlRecord>& controls, std::uint8_t request,
                                              bool in) {
  std::vector<qm520emu::ControlRecord> found;
  for (const auto& record : controls)
    if (record.request == request && static_cast<bool>(record.requestType & 0x80) == in) found.push_back(record);
  return found;
}

// Records that touch, a gap, a CPUCS record (it holds the CPU, as the hold did), and an idle
// loop behind them.
const std::string kMergeHelper = JoinLines({DataLine(0x0000, {0x02, 0x00, 0x80}), DataLine(0x0003, Bytes(16, 0x11)),
                                            DataLine(0x0013, Bytes(8, 0x22)), DataLine(0xE600, {0x01}),
                                            DataLine(0x0080, {0x80, 0xFE}), kEndLine});

TEST_F(TransferTest, TheMergedLoadSendsTouchingRecordsAsOneWriteAndCountsRecords) {
  folder.Write(kHelperFirmwareFile, kMergeHelper);
  Shaped shaped;
  const PassOutcome outcome = DownloadVendAx(view, folder.Prefix(), shaped.shape);
  EXPECT_TRUE(outcome.Done());
  Bytes merged{0x02, 0x00, 0x80};
  merged.insert(merged.end(), 16, 0x11);
  merged.insert(merged.end(), 8, 0x22);
  const auto controls = ControlsSeen();
  ASSERT_EQ(controls.size(), 5u);
  EXPECT_EQ(controls[0], CpuHold());
  EXPECT_EQ(controls[1], RamDownload(0x0000, merged));
  EXPECT_EQ(controls[2], RamDownload(0xE600, {0x01}));
  EXPECT_EQ(controls[4], CpuRelease());
  EXPECT_EQ(view.steps, 5);  // one step per data record
  EXPECT_EQ(controller().GetMode(), qm520emu::Mode::CodeOnCore);
  const Bytes ram = controller().Ram();
  EXPECT_EQ(Bytes(ram.begin(), ram.begin() + 27), merged);
}

TEST_F(TransferTest, AFailedMergedWriteNamesItsFirstByteAndTheLoadGoesOn) {
  folder.Write(kHelperFirmwareFile, kMergeHelper);
  // The hold goes through; the merged write from 0x0000 stalls.
  controller().ArmFault(qm520emu::Fault::Stall, qm520emu::FaultTarget::Control, 1, 1);
  Shaped shaped;
  const PassOutcome outcome = DownloadVendAx(view, folder.Prefix(), shaped.shape);
  EXPECT_EQ(outcome.end, PassEnd::Refused);
  EXPECT_EQ(outcome.at, 0x0000u);
  EXPECT_TRUE(outcome.wentOn);
  EXPECT_EQ(view.steps, 5);
  EXPECT_FALSE(controller().CpuHeld());
}

struct BlockCase {
  const char* name;
  std::optional<Bytes> identity;  // the helper double's answer (no bytes: it stalls); nothing: our helper's own
  EepromWriteOrder order;
  unsigned write, read;  // the sizes the passes use
};

void PrintTo(const BlockCase& row, std::ostream* out) { *out << row.name; }

class ShapedEepromPasses : public TransferTest, public testing::WithParamInterface<BlockCase> {};

TEST_P(ShapedEepromPasses, WriteAlignedBlocksHeaderLastAndVerify) {
  const BlockCase& row = GetParam();
  const Bytes image = PatternImage(5000);
  folder.Write(kHelperFirmwareFile, kHelperHex);
  folder.Write(kImageFile, image);
  if (row.identity) controller().SetHelperReply(kHelperIdentityRequest, *row.identity);
  Shaped shaped;
  const UpdateOutcome outcome = RunUpdateSequence(view, folder.Prefix(), row.order, shaped.shape);
  ASSERT_TRUE(outcome.Verified()) << view.LastStatus();
  EXPECT_EQ(EepromStart(image.size()), image);

  const auto controls = controller().Controls();
  const bool markerLast = row.order == EepromWriteOrder::MarkerLast;
  // Asked once per EEPROM pass that reads in blocks (not the marker's own read-back); a helper
  // without sizes is told of once.
  EXPECT_EQ(Requests(controls, kHelperIdentityRequest, true).size(), markerLast ? 1u : 2u);
  EXPECT_EQ(shaped.notes, row.write == 16 ? std::vector<std::string>{HelperFallbackText()} : std::vector<std::string>{});

  auto writes = Requests(controls, 0xA2, false);
  const bool headerLast = row.order == EepromWriteOrder::HeaderLast;
  const std::size_t blocks = (image.size() + row.write - 1) / row.write;
  ASSERT_EQ(writes.size(), blocks + (markerLast ? 2 : headerLast ? 1 : 0));
  auto reads = Requests(controls, 0xA2, true);
  if (markerLast) {
    // Byte 0 made no boot marker alone, then the rest of the first block; the boot marker alone,
    // last, after the whole body read back from byte 1 in long blocks.
    EXPECT_EQ(writes.front().value, 0);
    EXPECT_EQ(writes.front().data, Bytes{0xFF});
    EXPECT_EQ(writes[1].value, 1);
    EXPECT_EQ(writes[1].data, Bytes(image.begin() + 1, image.begin() + row.write));
    EXPECT_EQ(writes[2].value, row.write);
    EXPECT_EQ(writes.back().value, 0);
    EXPECT_EQ(writes.back().data, Bytes{image[0]});
    writes.pop_back();
    const std::size_t bodyReads = (image.size() - 1 + row.read - 1) / row.read;
    ASSERT_GE(reads.size(), bodyReads);
    for (std::size_t i = 0; i < bodyReads; ++i) EXPECT_EQ(reads[i].value, 1 + i * row.read);
    reads.erase(reads.begin(), reads.begin() + static_cast<std::ptrdiff_t>(bodyReads));
    // The body compared before the marker, the verify pass reads back byte 0 alone.
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads.front().value, 0);
    EXPECT_EQ(reads.front().length, 1u);
    return;
  }
  for (std::size_t i = 0; i < writes.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(writes[i].value % row.write, 0u) << "aligned";
    EXPECT_EQ(writes[i].data.size(), std::min<std::size_t>(row.write, image.size() - writes[i].value));
  }
  if (headerLast) {
    EXPECT_EQ(writes.front().value, 0);
    EXPECT_EQ(writes.front().data.at(0), 0xFF);  // byte 0 blanked first
    EXPECT_EQ(writes.back().value, 0);           // the header block last
    EXPECT_EQ(writes.back().data, Bytes(image.begin(), image.begin() + row.write));
  }
  ASSERT_EQ(reads.size(), (image.size() + row.read - 1) / row.read);
  for (std::size_t i = 0; i < reads.size(); ++i) EXPECT_EQ(reads[i].value, i * row.read);
}

INSTANTIATE_TEST_SUITE_P(
    Helpers, ShapedEepromPasses,
    testing::Values(BlockCase{"PagesOf64HeaderLast", HelperIdentityAnswer(4096, 64), EepromWriteOrder::HeaderLast, 64,
                              4096},
                    BlockCase{"PagesOf64FromZero", HelperIdentityAnswer(4096, 64), EepromWriteOrder::FromAddressZero,
                              64, 4096},
                    BlockCase{"PagesOf128WriteBy64", HelperIdentityAnswer(1024, 128), EepromWriteOrder::HeaderLast,
                              64, 1024},
                    BlockCase{"PagesOf32", HelperIdentityAnswer(4096, 32), EepromWriteOrder::HeaderLast, 32, 4096},
                    BlockCase{"OurHelperItself", std::nullopt, EepromWriteOrder::HeaderLast, 64, 4096},
                    BlockCase{"StallsFallsBack", Bytes{}, EepromWriteOrder::HeaderLast, 16, 16},
                    BlockCase{"PagesOf64MarkerLast", HelperIdentityAnswer(4096, 64), EepromWriteOrder::MarkerLast, 64,
                              4096},
                    BlockCase{"PagesOf128MarkerLast", HelperIdentityAnswer(1024, 128), EepromWriteOrder::MarkerLast,
                              64, 1024},
                    BlockCase{"OurHelperItselfMarkerLast", std::nullopt, EepromWriteOrder::MarkerLast, 64, 4096},
                    BlockCase{"StallsFallsBackMarkerLast", Bytes{}, EepromWriteOrder::MarkerLast, 16, 16},
                    BlockCase{"AnswersSomethingElseFallsBack", Bytes{'V', 'E', 'N', 'D', 0, 0, 0, 0},
                              EepromWriteOrder::HeaderLast, 16, 16}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TransferTest, ABlockReadBackNamesTheFirstByteThatDiffersByChunk) {
  const Bytes image = PatternImage(3000);
  folder.Write(kHelperFirmwareFile, kHelperHex);
  folder.Write(kImageFile, image);
  controller().SetHelperReply(kHelperIdentityRequest, HelperIdentityAnswer(4096, 64));
  controller().CorruptEepromReadAt(2085);
  Shaped shaped;
  const UpdateOutcome outcome = RunUpdateSequence(view, folder.Prefix(), EepromWriteOrder::HeaderLast, shaped.shape);
  EXPECT_FALSE(outcome.Verified());
  EXPECT_EQ(outcome.passes.back().end, PassEnd::Mismatch);
  EXPECT_EQ(outcome.passes.back().at, 2085u);
  EXPECT_EQ(view.plains, std::vector<std::string>{"Byte: 5 at line#: 130 are not the same"});
}

}  // namespace
