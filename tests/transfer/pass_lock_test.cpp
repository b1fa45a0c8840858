// The passes hold the controller's exchange lock from their start to their end, so that no
// other program's command lands between two of their requests; a controller that another
// program keeps busy stops a pass before its first request.
#include "tests/support/other_program_lock.h"
#include "tests/transfer/transfer_fixture.h"

#include <functional>

namespace {

constexpr char kBusyText[] =
    "Failed to open USB port!!!\nError code = 170: another program is using the controller.";

struct PassCase {
  const char* name;
  std::function<void(UpdateView&, const std::string&)> run;
  const char* status;  // the status line the pass starts with and keeps
};

void PrintTo(const PassCase& c, std::ostream* out) { *out << c.name; }

const std::vector<PassCase>& Passes() {
  static const std::vector<PassCase> passes = {
      {"DownloadVendAx", [](UpdateView& v, const std::string& f) { DownloadVendAx(v, f); }, "Loading Vend_Ax.hex..."},
      {"WriteEeprom", [](UpdateView& v, const std::string& f) { WriteEeprom(v, f); }, "Writing to device..."},
      {"VerifyEeprom", [](UpdateView& v, const std::string& f) { VerifyEeprom(v, f); }, "Verifing Device..."},
  };
  return passes;
}

// A view that, at every progress step, looks whether another program could take the lock.
class WatchingView : public RecordingUpdateView {
 public:
  void StepProgress() override {
    RecordingUpdateView::StepProgress();
    if (other.TryTake()) {
      ++takenDuringPass;
      other.Release();
    }
  }
  OtherProgramLock other;
  int takenDuringPass = 0;
};

class PassLock : public TransferTest, public testing::WithParamInterface<PassCase> {
 protected:
  void WriteFiles() {
    folder.Write(kHelperFirmwareFile, kHelperHex);
    folder.Write(kImageFile, PatternImage(100));
  }
};

TEST_P(PassLock, BusyControllerStopsThePassBeforeItsFirstRequest) {
  WriteFiles();
  OtherProgramLock other;
  ASSERT_TRUE(other.TryTake());
  GetParam().run(view, folder.Prefix());
  EXPECT_EQ(view.errors, std::vector<std::string>{kBusyText});
  EXPECT_EQ(view.LastStatus(), GetParam().status);
  EXPECT_TRUE(controller().Controls().empty());
  EXPECT_EQ(g_hDriver, nullptr);
}

TEST_P(PassLock, IsHeldFromTheFirstRequestToTheLast) {
  if (std::string(GetParam().name) != "DownloadVendAx") StartHelperFirmware();
  WriteFiles();
  controller().SetEeprom(PatternImage(100));  // the verifier reads it through to the end
  WatchingView watching;
  GetParam().run(watching, folder.Prefix());
  EXPECT_TRUE(watching.errors.empty());
  EXPECT_TRUE(watching.plains.empty());
  EXPECT_GT(watching.steps, 1);
  EXPECT_EQ(watching.takenDuringPass, 0);
  // Let go at the end.
  EXPECT_TRUE(watching.other.TryTake());
}

// A view that, at every status line and at the closing notice, looks whether another program
// could take the lock.
class SequenceWatchingView : public RecordingUpdateView {
 public:
  void SetStatusText(const std::string& text) override {
    RecordingUpdateView::SetStatusText(text);
    if (other.TryTake()) {
      takenAt.push_back(text);
      other.Release();
    }
  }
  void ShowInformation(const std::string& text, const std::string& caption) override {
    RecordingUpdateView::ShowInformation(text, caption);
    freeAtNotice = other.TryTake();
    if (freeAtNotice) other.Release();
  }
  OtherProgramLock other;
  std::vector<std::string> takenAt;
  bool freeAtNotice = false;
};

TEST_F(TransferTest, AnUpdateHoldsTheControllerFromItsFirstPassToItsLast) {
  folder.Write(kHelperFirmwareFile, kHelperHex);
  folder.Write(kImageFile, PatternImage(100));
  SequenceWatchingView watching;
  RunUpdateSequence(watching, folder.Prefix());
  EXPECT_TRUE(watching.errors.empty());
  EXPECT_EQ(watching.LastStatus(), "Device Verified...");
  // Between two passes (after "Vend_Ax loaded...", "Done writing...") nobody else gets in,
  // where a command would meet the helper firmware; the closing notice waits with it let go.
  EXPECT_EQ(watching.takenAt, std::vector<std::string>{});
  EXPECT_TRUE(watching.freeAtNotice);
}

INSTANTIATE_TEST_SUITE_P(Passes, PassLock, testing::ValuesIn(Passes()),
                         [](const testing::TestParamInfo<PassCase>& info) { return std::string(info.param.name); });

}  // namespace
