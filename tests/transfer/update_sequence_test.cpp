// The whole Update command on the emulated controller: the three passes and the closing notice,
// with files missing, with no controller, with the controller unplugged at every transfer, with
// a file error, and with the files that ship beside the program.
#include <dirent.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/ui/core/afx_exception.h"
#include "qmusb/qmusb.h"
#include "tests/transfer/transfer_fixture.h"

namespace {

const Bytes kSmallImage = qm520emu::MakeBootImage(0x04B4, 0x8613, 0x0102, {0x80, 0xFE, 0x00, 0x01, 0x02});

struct MissingFilesCase {
  const char* name;
  bool helperPresent;
  bool imagePresent;
  std::vector<std::string> errors;
  std::vector<std::string> statuses;
};

void PrintTo(const MissingFilesCase& row, std::ostream* out) { *out << row.name; }

class UpdateWithMissingFiles : public TransferTest, public testing::WithParamInterface<MissingFilesCase> {};

TEST_P(UpdateWithMissingFiles, EveryPassRunsAndTheNoticeFollows) {
  const MissingFilesCase& row = GetParam();
  if (row.helperPresent) folder.Write(kHelperFirmwareFile, kSmallHelperHex);
  if (row.imagePresent) folder.Write(kImageFile, kSmallImage);
  RunUpdateSequence(view, folder.Prefix());
  EXPECT_EQ(view.errors, row.errors);
  EXPECT_EQ(view.statuses, row.statuses);
  EXPECT_TRUE(view.plains.empty());
  EXPECT_EQ(view.calls.back(), kClosingNotice);
}

INSTANTIATE_TEST_SUITE_P(
    Files, UpdateWithMissingFiles,
    testing::Values(
        // Without the helper firmware the chip cannot serve the EEPROM request: both EEPROM
        // passes end silently at their first request.
        MissingFilesCase{"HelperFirmware", false, true, {"Could not find Vend_Ax file!!!"},
                         {"Loading Vend_Ax.hex...", "Writing to device...", "Verifing Device..."}},
        MissingFilesCase{"Image", true, false,
                         {"Could not open file to write", "Could not open file to read!!!"},
                         {"Loading Vend_Ax.hex...", "Vend_Ax loaded...", "Writing to device...",
                          "Verifing Device..."}},
        MissingFilesCase{"Both", false, false,
                         {"Could not find Vend_Ax file!!!", "Could not open file to write",
                          "Could not open file to read!!!"},
                         {"Loading Vend_Ax.hex...", "Writing to device...", "Verifing Device..."}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TransferTest, UpdateWithoutControllerShowsEachPassFailureOnce) {
  folder.Write(kHelperFirmwareFile, kSmallHelperHex);
  folder.Write(kImageFile, kSmallImage);
  controller().Unplug();
  RunUpdateSequence(view, folder.Prefix());
  EXPECT_EQ(view.calls, (std::vector<std::string>{
                            "status: Loading Vend_Ax.hex...", "error: Failed to open USB port!!!",
                            "status: Writing to device...", "error: Failed to open USB port!!!",
                            "status: Verifing Device...", "error: Failed to open USB port!!!",
                            kClosingNotice}));
  EXPECT_EQ(g_hDriver, nullptr);
}

TEST_F(TransferTest, UpdateWritesAnImageThePowerCycleBoots) {
  folder.Write(kHelperFirmwareFile, kSmallHelperHex);
  folder.Write(kImageFile, kSmallImage);
  RunUpdateSequence(view, folder.Prefix());
  EXPECT_TRUE(view.errors.empty());
  EXPECT_EQ(view.LastStatus(), "Device Verified...");
  EXPECT_EQ(view.calls.back(), kClosingNotice);
  EXPECT_EQ(EepromStart(kSmallImage.size()), kSmallImage);

  controller().PowerCycle();
  EXPECT_EQ(controller().GetMode(), qm520emu::Mode::ControllerFirmware);
  EXPECT_EQ(controller().DeviceId(), 0x0102);
}

// Descriptors naming a file or a USB device node. Sockets are left out: umockdev closes its own
// end of a finished connection on its thread, at a time of its choosing.
std::size_t OpenDescriptorCount() {
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const auto target = std::filesystem::read_symlink(entry.path(), error).string();
    if (!error && !target.empty() && target.front() == '/') ++count;
  }
  return count;
}

TEST_F(TransferTest, FileErrorEndsTheCommandAndReleasesLinkAndFile) {
  folder.Write(kImageFile, kSmallImage);
  // A helper-firmware "file" that cannot be read: the process's memory at address 0.
  std::filesystem::create_symlink("/proc/self/mem", folder.File(kHelperFirmwareFile));
  {
    RecordingUpdateView warmUp;  // the USB stack keeps what it may cache from the first use
    WriteEeprom(warmUp, folder.Prefix());
  }
  const std::size_t descriptorsBefore = OpenDescriptorCount();

  try {
    RunUpdateSequence(view, folder.Prefix());
    FAIL() << "the file error did not end the command";
  } catch (const CFileException& error) {
    EXPECT_EQ(error.m_cause, CFileException::hardIO);
  }
  EXPECT_EQ(view.calls, std::vector<std::string>{"status: Loading Vend_Ax.hex..."});
  EXPECT_EQ(OpenDescriptorCount(), descriptorsBefore);
  // The command ended right after the hold was sent.
  EXPECT_EQ(ControlsSeen().back(), CpuHold());

  // The link is free: the next command runs through.
  std::filesystem::remove(folder.File(kHelperFirmwareFile));
  folder.Write(kHelperFirmwareFile, kSmallHelperHex);
  RecordingUpdateView again;
  RunUpdateSequence(again, folder.Prefix());
  EXPECT_EQ(again.LastStatus(), "Device Verified...");
}

// For every transfer k of a small update, the controller goes away after k transfers: nothing
// may crash or hang, no run may report a verified device whose EEPROM does not hold the image,
// and after replugging the next update succeeds.
TEST_F(TransferTest, UnplugAtEveryTransferOfAnUpdate) {
  folder.Write(kHelperFirmwareFile, kSmallHelperHex);
  folder.Write(kImageFile, kSmallImage);
  RunUpdateSequence(view, folder.Prefix());
  ASSERT_EQ(view.LastStatus(), "Device Verified...");
  const std::size_t transfers = controller().TransferCount();
  ASSERT_GT(transfers, 0u);

  for (std::size_t k = 0; k < transfers; ++k) {
    SCOPED_TRACE("unplugged after " + std::to_string(k) + " transfers");
    controller().SetEeprom({});
    controller().PowerCycle();
    controller().ClearLog();
    controller().UnplugAfter(k);

    RecordingUpdateView cut;
    const UpdateOutcome outcome = RunUpdateSequence(cut, folder.Prefix());
    EXPECT_EQ(cut.calls.back(), kClosingNotice);
    // However far it got, the update tells that the controller went away.
    EXPECT_FALSE(outcome.Verified());
    ASSERT_NE(outcome.Cause(), nullptr);
    EXPECT_EQ(outcome.Cause()->end, PassEnd::Gone);
    EXPECT_NE(cut.LastStatus(), "Device Verified...");
    EXPECT_FALSE(controller().Plugged());

    controller().Replug();
    RecordingUpdateView second;
    EXPECT_TRUE(RunUpdateSequence(second, folder.Prefix()).Verified());
    EXPECT_TRUE(second.errors.empty()) << testing::PrintToString(second.errors);
    EXPECT_EQ(second.LastStatus(), "Device Verified...");
    EXPECT_EQ(EepromStart(kSmallImage.size()), kSmallImage);
  }
}

Bytes ReadShippedFile(const char* name) {
  std::ifstream in(ProgramFolderFile(name).value(), std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The files that ship beside the program, found by the program-folder rule (the test program
// sits in the same folder as the updater).
TEST_F(TransferTest, ShippedFilesUpdateTheControllerToVersion12) {
  const Bytes image = ReadShippedFile(kImageFile);
  ASSERT_FALSE(image.empty()) << "no " << kImageFile << " beside " << ProgramFolder().value_or("(no program folder)");
  ASSERT_FALSE(ReadShippedFile(kHelperFirmwareFile).empty());

  RunUpdateSequence(view);
  EXPECT_TRUE(view.errors.empty()) << testing::PrintToString(view.errors);
  EXPECT_TRUE(view.plains.empty());
  EXPECT_EQ(view.statuses, (std::vector<std::string>{"Loading Vend_Ax.hex...", "Vend_Ax loaded...",
                                                     "Writing to device...", "Done writing...",
                                                     "Verifing Device...", "Device Verified..."}));
  EXPECT_EQ(view.calls.back(), kClosingNotice);
  EXPECT_EQ(EepromStart(image.size()), image);

  controller().PowerCycle();
  EXPECT_EQ(controller().VendorId(), 0x04B4);
  EXPECT_EQ(controller().ProductId(), 0x8613);
  EXPECT_EQ(controller().DeviceId(), 0x0102);
  // The version the updater then shows: "Firmware Version: 1.2 Detected".
  int16_t info[8] = {};
  ASSERT_EQ(qmQuery(info), 0);
  EXPECT_EQ(info[6], 1);
  EXPECT_EQ(info[7], 2);
}

}  // namespace
