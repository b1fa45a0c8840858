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

const Bytes kSmallImage = qm520emu::MakeControllerImage({0x04B4, 0x8613, 1, 2, 45});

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
  if (row.helperPresent) folder.Write(kHelperFirmwareFile, kHelperHex);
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
  folder.Write(kHelperFirmwareFile, kHelperHex);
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
  folder.Write(kHelperFirmwareFile, kHelperHex);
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
  folder.Write(kHelperFirmwareFile, kHelperHex);
  RecordingUpdateView again;
  RunUpdateSequence(again, folder.Prefix());
  EXPECT_EQ(again.LastStatus(), "Device Verified...");
}

// For every transfer k of an update over older firmware, the controller goes away after k
// transfers and is plugged back in (powered on again): nothing may crash or hang, no run may
// report a verified device whose EEPROM does not hold the image. With the header chunk last the
// chip comes up with its old firmware, as a bare FX2 or with the new firmware, and the next
// update succeeds. From address 0 up, it runs half a firmware on its core once the header chunk
// and part of the body are written, which never finishes its enumeration: the chip is off the
// bus, and only the EEPROM-disconnect jumper lets the next update reach it.
struct UnplugSweepCase {
  const char* name;
  EepromWriteOrder order;
};

void PrintTo(const UnplugSweepCase& row, std::ostream* out) { *out << row.name; }

class UnplugSweep : public TransferTest, public testing::WithParamInterface<UnplugSweepCase> {};

TEST_P(UnplugSweep, AtEveryTransferOfAnUpdate) {
  const EepromWriteOrder order = GetParam().order;
  const Bytes oldImage = qm520emu::MakeControllerImage({0x04B4, 0x8613, 1, 1, 100});
  const Bytes newImage = qm520emu::MakeControllerImage({0x04B4, 0x8613, 1, 2, 100});
  const std::size_t chunks = (newImage.size() + 15) / 16;
  // The chunks that hold code: the closing record, the last 5 bytes, is alike in both images.
  const std::size_t codeChunks = (newImage.size() - 5 + 15) / 16;
  folder.Write(kHelperFirmwareFile, kHelperHex);
  folder.Write(kImageFile, newImage);
  // The first exchange on the controller makes its mark file, which starts set and so costs
  // two drain reads once; the update is counted as every cut run below meets it, on that mark.
  RunUpdateSequence(view, folder.Prefix(), order);
  ASSERT_EQ(view.LastStatus(), "Device Verified...");
  controller().SetEeprom(oldImage);
  controller().PowerCycle();
  controller().ClearLog();
  RecordingUpdateView counted;
  RunUpdateSequence(counted, folder.Prefix(), order);
  ASSERT_EQ(counted.LastStatus(), "Device Verified...");
  const std::size_t transfers = controller().TransferCount();
  ASSERT_GT(transfers, 0u);

  std::size_t bricked = 0;
  for (std::size_t k = 0; k < transfers; ++k) {
    SCOPED_TRACE("unplugged after " + std::to_string(k) + " transfers");
    controller().SetEeprom(oldImage);
    controller().PowerCycle();
    ASSERT_EQ(controller().GetMode(), qm520emu::Mode::ControllerFirmware);
    controller().ClearLog();
    controller().UnplugAfter(k);

    RecordingUpdateView cut;
    const UpdateOutcome outcome = RunUpdateSequence(cut, folder.Prefix(), order);
    EXPECT_EQ(cut.calls.back(), kClosingNotice);
    // However far it got, the update tells that the controller went away.
    EXPECT_FALSE(outcome.Verified());
    ASSERT_NE(outcome.Cause(), nullptr);
    EXPECT_EQ(outcome.Cause()->end, PassEnd::Gone);
    EXPECT_NE(cut.LastStatus(), "Device Verified...");
    EXPECT_FALSE(controller().Plugged());
    std::vector<std::uint16_t> written;  // the addresses of the EEPROM writes that went through
    for (const auto& record : controller().Controls())
      if (record.request == 0xA2 && !(record.requestType & 0x80)) written.push_back(record.value);

    controller().Replug();
    const auto mode = controller().GetMode();
    RecordingUpdateView second;
    if (order == EepromWriteOrder::HeaderLast) {
      // Byte 0 is a boot marker only before the first write and after the last.
      const bool old = written.empty();
      const bool complete = written.size() == chunks + 1;
      EXPECT_EQ(mode, old || complete ? qm520emu::Mode::ControllerFirmware : qm520emu::Mode::BareChip);
      if (old || complete) {
        EXPECT_EQ(controller().InfoBlock()[7], complete ? 2 : 1);
      }
    } else {
      // The old code is whole until a body chunk of the new image is written, the new one once
      // its last code chunk is.
      const bool garbage = written.size() >= 2 && written.size() < codeChunks;
      EXPECT_EQ(mode == qm520emu::Mode::CodeOnCore, garbage) << written.size() << " chunks written";
      if (mode == qm520emu::Mode::CodeOnCore) {
        ++bricked;
        // It serves no descriptors, so it never comes onto the bus: no update finds it.
        EXPECT_FALSE(controller().OnBus());
        EXPECT_FALSE(RunUpdateSequence(second, folder.Prefix(), order).Verified());
        EXPECT_NE(second.LastStatus(), "Device Verified...");
        // The jumper: the chip boots bare, the helper reaches the EEPROM.
        controller().SetEepromDisconnected(true);
        controller().PowerCycle();
        second = RecordingUpdateView();
      }
    }
    EXPECT_TRUE(RunUpdateSequence(second, folder.Prefix(), order).Verified());
    EXPECT_TRUE(second.errors.empty()) << testing::PrintToString(second.errors);
    EXPECT_EQ(second.LastStatus(), "Device Verified...");
    EXPECT_EQ(EepromStart(newImage.size()), newImage);
    controller().SetEepromDisconnected(false);
    controller().PowerCycle();
    EXPECT_EQ(controller().GetMode(), qm520emu::Mode::ControllerFirmware);
    EXPECT_EQ(controller().InfoBlock()[7], 2);
  }
  if (order == EepromWriteOrder::FromAddressZero) {
    EXPECT_EQ(bricked, codeChunks - 2);
  }
}

INSTANTIATE_TEST_SUITE_P(Orders, UnplugSweep,
                         testing::Values(UnplugSweepCase{"HeaderLast", EepromWriteOrder::HeaderLast},
                                         UnplugSweepCase{"Specified", EepromWriteOrder::FromAddressZero}),
                         [](const auto& info) { return std::string(info.param.name); });

// The dialog's Update: the sequence without an order writes from address 0 up, header first.
TEST_F(TransferTest, TheSequenceWritesFromAddressZeroUpByDefault) {
  const Bytes image = PatternImage(40);
  folder.Write(kHelperFirmwareFile, kHelperHex);
  folder.Write(kImageFile, image);
  RunUpdateSequence(view, folder.Prefix());
  std::vector<std::string> writes;
  for (const auto& record : controller().Controls())
    if (record.request == 0xA2 && !(record.requestType & 0x80)) writes.push_back(Describe(record));
  EXPECT_EQ(writes, (std::vector<std::string>{EepromWrite(0, Bytes(image.begin(), image.begin() + 16)),
                                              EepromWrite(16, Bytes(image.begin() + 16, image.begin() + 32)),
                                              EepromWrite(32, Bytes(image.begin() + 32, image.end()))}));
  EXPECT_EQ(view.LastStatus(), "Device Verified...");
}

TEST_F(TransferTest, HeaderLastWritesByteZeroAsNoMarkerFirstAndTheHeaderChunkLast) {
  const Bytes image = PatternImage(40);
  folder.Write(kImageFile, image);
  StartHelperFirmware();
  WriteEeprom(view, folder.Prefix(), EepromWriteOrder::HeaderLast);
  Bytes neutral(image.begin(), image.begin() + 16);
  neutral[0] = 0xFF;
  EXPECT_EQ(ControlsSeen(), (std::vector<std::string>{
                                EepromWrite(0, neutral), EepromWrite(16, Bytes(image.begin() + 16, image.begin() + 32)),
                                EepromWrite(32, Bytes(image.begin() + 32, image.end())),
                                EepromWrite(0, Bytes(image.begin(), image.begin() + 16))}));
  EXPECT_EQ(view.steps, 3);  // the progress counts the image's chunks once
  EXPECT_EQ(view.LastStatus(), "Done writing...");
  EXPECT_EQ(EepromStart(image.size()), image);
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
