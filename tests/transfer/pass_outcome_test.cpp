// How each pass tells its caller it ended, for every cause the emulated controller can produce:
// done, busy, gone (before and during a pass), refused (a stalled request, an unanswered one, a
// short read, a stalled RAM record), mismatch at an offset, file problems. The views' calls are
// those the other tests check: the outcome adds nothing to what the dialog shows.
#include <functional>

#include "tests/support/other_program_lock.h"
#include "tests/transfer/transfer_fixture.h"

namespace {

using qm520emu::Fault;
using qm520emu::FaultTarget;

// The error numbers that the emulated stall, timeout and unplugging surface as. Rows carry 0 where
// no request failed with a code, as with a mismatch or a short read.
constexpr std::uint32_t kStalled = 31;        // ERROR_GEN_FAILURE
constexpr std::uint32_t kNoAnswer = 121;      // ERROR_SEM_TIMEOUT
constexpr std::uint32_t kUnplugged = 1167;    // ERROR_DEVICE_NOT_CONNECTED

struct OutcomeCase {
  const char* name;
  bool helperFirst;  // the helper firmware runs before the pass
  std::function<void(qm520emu::Controller&)> arrange;
  std::function<PassOutcome(UpdateView&, const std::string&)> run;
  UpdatePass pass;
  PassEnd end;
  // The EEPROM offset where the pass stopped: the start of the chunk whose request failed, or the
  // differing byte itself. Empty when the pass finished, found no controller, or was loading the
  // helper.
  std::optional<std::uint32_t> at;
  std::uint32_t error;
};

void PrintTo(const OutcomeCase& c, std::ostream* out) { *out << c.name; }

// Three functions of one type, so that they fit both the table's run member and the braced list
// that a later test loops over.
PassOutcome Load(UpdateView& view, const std::string& folder) { return DownloadVendAx(view, folder); }
PassOutcome Write(UpdateView& view, const std::string& folder) { return WriteEeprom(view, folder); }
PassOutcome Verify(UpdateView& view, const std::string& folder) { return VerifyEeprom(view, folder); }

// 40 bytes make chunks at 0, 16 and 32, the last one of 8 bytes, so the rows can stop a pass in
// each of them.
const Bytes kImage = PatternImage(40);

// A row without preparations still needs something to call, since calling an empty std::function
// throws.
void Nothing(qm520emu::Controller&) {}

// A view that records the begin and end of each pass besides the calls.
class FollowingView : public RecordingUpdateView {
 public:
  void PassBegins(UpdatePass pass) override { begun.push_back(pass); }
  void PassEnded(const PassOutcome& outcome) override { ended.push_back(outcome); }
  // Lists rather than a last value, so that a pass announced or ended twice shows.
  std::vector<UpdatePass> begun;
  std::vector<PassOutcome> ended;
};

// Counts and offsets in a row belong together: UnplugAfter(1) lets the chunk at 0 be written, so
// the pass ends at 16; UnplugAfter(2) lets the verifier read two chunks, so it ends at 32.
std::vector<OutcomeCase> Cases() {
  return {
      {"load_done", false, Nothing, Load, UpdatePass::LoadHelper, PassEnd::Done, std::nullopt, 0},
      {"write_done", true, Nothing, Write, UpdatePass::WriteEeprom, PassEnd::Done, std::nullopt, 0},
      {"verify_done", true, [](qm520emu::Controller& chip) { chip.SetEeprom(kImage); }, Verify, UpdatePass::VerifyEeprom,
       PassEnd::Done, std::nullopt, 0},
      {"load_gone_before", false, [](qm520emu::Controller& chip) { chip.Unplug(); }, Load, UpdatePass::LoadHelper,
       PassEnd::Gone, std::nullopt, 0},
      {"write_gone_before", true, [](qm520emu::Controller& chip) { chip.Unplug(); }, Write, UpdatePass::WriteEeprom,
       PassEnd::Gone, std::nullopt, 0},
      {"write_gone_during", true, [](qm520emu::Controller& chip) { chip.UnplugAfter(1); }, Write,
       UpdatePass::WriteEeprom, PassEnd::Gone, 16, kUnplugged},
      {"verify_gone_during", true,
       [](qm520emu::Controller& chip) {
         // The first two chunks must compare equal, or the verifier would end with a mismatch
         // before the controller goes.
         chip.SetEeprom(kImage);
         chip.UnplugAfter(2);
       },
       Verify, UpdatePass::VerifyEeprom, PassEnd::Gone, 32, kUnplugged},
      {"load_record_stalls", false, [](qm520emu::Controller& chip) { chip.ArmFault(Fault::Stall, FaultTarget::Control, 2); },
       Load, UpdatePass::LoadHelper, PassEnd::Refused, std::nullopt, kStalled},
      {"write_stalls", true, [](qm520emu::Controller& chip) { chip.ArmFault(Fault::Stall, FaultTarget::Control, 1); },
       Write, UpdatePass::WriteEeprom, PassEnd::Refused, 0, kStalled},
      {"write_unanswered", true, [](qm520emu::Controller& chip) { chip.ArmFault(Fault::Timeout, FaultTarget::Control, 1); },
       Write, UpdatePass::WriteEeprom, PassEnd::Refused, 0, kNoAnswer},
      {"verify_short_read", true,
       [](qm520emu::Controller& chip) {
         chip.SetEeprom(kImage);
         chip.ArmFault(Fault::ShortRead, FaultTarget::Control, 1);
       },
       Verify, UpdatePass::VerifyEeprom, PassEnd::Refused, 0, 0},
      {"verify_mismatch", true,
       [](qm520emu::Controller& chip) {
         chip.SetEeprom(kImage);
         // Byte 37 lies in the chunk that starts at 32: a mismatch is reported at the byte, while
         // a failed request is reported at its chunk.
         chip.CorruptEepromReadAt(37);
       },
       Verify, UpdatePass::VerifyEeprom, PassEnd::Mismatch, 37, 0},
  };
}

class PassOutcomes : public TransferTest, public testing::WithParamInterface<OutcomeCase> {};

TEST_P(PassOutcomes, TellHowThePassEnded) {
  const OutcomeCase& c = GetParam();
  if (c.helperFirst) StartHelperFirmware();
  folder.Write(kHelperFirmwareFile, kHelperHex);
  folder.Write(kImageFile, kImage);
  // Comes after the helper's start and right before the pass, so that the fault or unplugging
  // meets the pass and nothing earlier.
  c.arrange(controller());
  FollowingView following;
  const PassOutcome outcome = c.run(following, folder.Prefix());
  EXPECT_EQ(outcome.pass, c.pass);
  // The casts let a failure show the two ends as numbers.
  EXPECT_EQ(static_cast<int>(outcome.end), static_cast<int>(c.end));
  EXPECT_EQ(outcome.at, c.at);
  EXPECT_EQ(outcome.error, c.error);
  EXPECT_EQ(outcome.Done(), c.end == PassEnd::Done);
  // The view hears the same: one begin before the first status text, one end.
  EXPECT_EQ(following.begun, std::vector<UpdatePass>{c.pass});
  // Stops the test here if nothing was recorded, because the next lines index the first entry.
  ASSERT_EQ(following.ended.size(), 1u);
  EXPECT_EQ(following.ended[0].end, outcome.end);
  EXPECT_EQ(following.ended[0].at, outcome.at);
}

INSTANTIATE_TEST_SUITE_P(Causes, PassOutcomes, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<OutcomeCase>& info) { return std::string(info.param.name); });

TEST_F(TransferTest, AControllerKeptBusyIsBusyForEachPass) {
  folder.Write(kHelperFirmwareFile, kHelperHex);
  folder.Write(kImageFile, kImage);
  OtherProgramLock other;
  // Held until the test ends, so each of the three passes meets the same busy controller.
  ASSERT_TRUE(other.TryTake());
  for (const auto& run : {Load, Write, Verify}) {
    RecordingUpdateView busyView;
    const PassOutcome outcome = run(busyView, folder.Prefix());
    EXPECT_EQ(outcome.end, PassEnd::Busy);
    EXPECT_FALSE(outcome.at);
  }
  // Checked once after the loop, so it covers the three passes together.
  EXPECT_TRUE(controller().Controls().empty());
}

TEST_F(TransferTest, MissingOrFaultyFilesAreFileProblems) {
  EXPECT_EQ(DownloadVendAx(view, folder.Prefix()).end, PassEnd::FileProblem);
  EXPECT_EQ(WriteEeprom(view, folder.Prefix()).end, PassEnd::FileProblem);
  EXPECT_EQ(VerifyEeprom(view, folder.Prefix()).end, PassEnd::FileProblem);
  // From here on the files exist but cannot be used. They give the same end as missing ones, so a
  // caller cannot tell the two apart by the end alone.
  folder.Write(kHelperFirmwareFile, DataLine(0, {1, 2, 3}) + "\n");  // no end record
  EXPECT_EQ(DownloadVendAx(view, folder.Prefix()).end, PassEnd::FileProblem);
  // The image is now present, so the write's file problem comes from what the file holds or its
  // 70000 bytes, not from its absence.
  folder.Write(kImageFile, Bytes(70000, 0xC2));
  EXPECT_EQ(WriteEeprom(view, folder.Prefix()).end, PassEnd::FileProblem);
}

TEST_F(TransferTest, TheSequenceNamesTheFirstPassThatDidNotRunToItsEnd) {
  folder.Write(kHelperFirmwareFile, kHelperHex);
  folder.Write(kImageFile, kImage);
  const UpdateOutcome good = RunUpdateSequence(view, folder.Prefix());
  ASSERT_EQ(good.passes.size(), 3u);
  EXPECT_TRUE(good.Verified());
  EXPECT_EQ(good.Cause(), nullptr);

  // The write stalls at its first chunk; the verifier then finds the first byte not written.
  controller().SetEeprom({});
  // The good run above left the image in the EEPROM. Had it not been emptied first, the verifier
  // would find the right bytes even though the second write fails.
  controller().PowerCycle();
  RecordingUpdateView stalledView;
  folder.Write(kHelperFirmwareFile, kHelperHex);
  // The helper's three requests (hold, two records, release) pass; the first EEPROM write stalls.
  controller().ClearLog();
  // The passes are called one by one because the fault has to be armed between the first two:
  // armed before the load, a count of 1 would hit the load's own first request.
  const UpdateOutcome loaded = [&] {
    UpdateOutcome outcome;
    outcome.passes.push_back(DownloadVendAx(stalledView, folder.Prefix()));
    controller().ArmFault(Fault::Stall, FaultTarget::Control, 1);
    outcome.passes.push_back(WriteEeprom(stalledView, folder.Prefix()));
    // Runs although the write was refused, as the real sequence does, so the outcome holds two
    // failed passes.
    outcome.passes.push_back(VerifyEeprom(stalledView, folder.Prefix()));
    return outcome;
  }();
  EXPECT_FALSE(loaded.Verified());
  ASSERT_NE(loaded.Cause(), nullptr);
  // Of the two failed passes the earlier one is the cause; the verifier's mismatch only follows
  // from it.
  EXPECT_EQ(loaded.Cause()->pass, UpdatePass::WriteEeprom);
  EXPECT_EQ(loaded.Cause()->end, PassEnd::Refused);
  EXPECT_EQ(loaded.passes.back().end, PassEnd::Mismatch);
  // Offset 0 is a real position here and differs from an empty offset, which would fail this
  // comparison.
  EXPECT_EQ(loaded.passes.back().at, 0u);
}

}  // namespace
