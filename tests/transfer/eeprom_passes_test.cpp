// The EEPROM writer and verifier on the emulated chip running the helper firmware: chunking,
// progress, the mismatch report, refused images and failed requests.
#include "tests/transfer/transfer_fixture.h"

namespace {

// The name becomes the suffix of the generated test's name; the expected chunks are computed from
// the size.
struct ChunkCase {
  const char* name;
  std::size_t imageSize;
};

void PrintTo(const ChunkCase& row, std::ostream* out) { *out << row.imageSize << " bytes"; }

class EepromChunking : public TransferTest, public testing::WithParamInterface<ChunkCase> {};

// The chunks of an image: 16 bytes each from address 0, the last one shorter.
std::vector<std::pair<std::uint16_t, Bytes>> ChunksOf(const Bytes& image) {
  // For 40 bytes this gives address 0 with 16 bytes, 16 with 16 and 32 with 8. An empty image
  // gives no chunk at all.
  std::vector<std::pair<std::uint16_t, Bytes>> chunks;
  for (std::size_t at = 0; at < image.size(); at += 16) {
    const std::size_t size = std::min<std::size_t>(16, image.size() - at);
    // The cast loses nothing for the sizes used here: the last chunk of a 65535 byte image starts
    // at 65520.
    chunks.emplace_back(static_cast<std::uint16_t>(at),
                        Bytes(image.begin() + static_cast<std::ptrdiff_t>(at),
                              image.begin() + static_cast<std::ptrdiff_t>(at + size)));
  }
  return chunks;
}

// The calls a view gets from a pass that runs to its end: the opening status, the set-up of the
// progress bar, one step for each chunk, then the closing status. A pass that breaks off lacks the
// closing status.
std::vector<std::string> PassCalls(const std::string& status, std::size_t imageSize,
                                   std::size_t chunks, const std::string& finalStatus) {
  // The upper bound passes through a short, so the largest image, 65535 bytes, is expected as
  // "range: 0..-1", while 40 stays "range: 0..40".
  std::vector<std::string> calls{"status: " + status,
                                 "range: 0.." + std::to_string(static_cast<short>(imageSize)),
                                 "step: 16", "pos: 0"};
  calls.insert(calls.end(), chunks, "stepit");
  calls.push_back("status: " + finalStatus);
  return calls;
}

TEST_P(EepromChunking, WritesAndVerifiesInSixteenByteChunks) {
  StartHelperFirmware();
  const Bytes image = PatternImage(GetParam().imageSize);
  folder.Write(kImageFile, image);
  const auto chunks = ChunksOf(image);

  WriteEeprom(view, folder.Prefix());
  std::vector<std::string> expectedWrites;
  // Comparing the full list checks the order, addresses and data of the requests, and that the
  // pass sends no others.
  for (const auto& [address, data] : chunks) expectedWrites.push_back(EepromWrite(address, data));
  EXPECT_EQ(ControlsSeen(), expectedWrites);
  EXPECT_EQ(view.calls, PassCalls("Writing to device...", image.size(), chunks.size(), "Done writing..."));
  EXPECT_EQ(EepromStart(image.size()), image);

  // Without this the writer's requests would still be in the log and be compared with the expected
  // reads.
  controller().ClearLog();
  // A second view keeps the verifier's calls apart from those the writer left in the fixture's
  // view.
  RecordingUpdateView verifyView;
  VerifyEeprom(verifyView, folder.Prefix());
  std::vector<std::string> expectedReads;
  for (const auto& [address, data] : chunks) expectedReads.push_back(EepromRead(address, data));
  EXPECT_EQ(ControlsSeen(), expectedReads);
  EXPECT_EQ(verifyView.calls, PassCalls("Verifing Device...", image.size(), chunks.size(), "Device Verified..."));
}

// 32 bytes must not cause an empty third chunk, and 65535 bytes make 4095 full chunks and one of
// 15. The empty image sends no request, yet both passes still report that they are done.
INSTANTIATE_TEST_SUITE_P(Images, EepromChunking,
                         testing::Values(ChunkCase{"ThreeChunksLastShort", 40}, ChunkCase{"TwoFullChunks", 32},
                                         ChunkCase{"OneByte", 1}, ChunkCase{"Empty", 0},
                                         ChunkCase{"Largest", 65535}),
                         [](const auto& info) { return std::string(info.param.name); });

// What the window is told when the writer and then the verifier refuse the image: each pass
// names the refusal and what it did not do.
std::vector<std::string> BothPassesRefuse(const std::string& refusal) {
  return {"status: Writing to device...", "error: " + refusal + "Nothing was written.",
          "status: Verifing Device...", "error: " + refusal + "Nothing was verified."};
}

TEST_F(TransferTest, ImageLongerThan65535BytesIsRefusedBeforeAnyTransfer) {
  StartHelperFirmware();
  folder.Write(kImageFile, PatternImage(65536));
  // Taken before both passes, so the comparison at the end covers the whole EEPROM and not just
  // the start of the image.
  const Bytes eepromBefore = controller().Eeprom();
  const std::string refusal = "QM520I2.iic has 65536 bytes; an EEPROM image has at most 65535.\n";

  WriteEeprom(view, folder.Prefix());
  VerifyEeprom(view, folder.Prefix());
  // A refused pass shows its status and the error but never sets up the progress bar, and the
  // verifier still runs after the writer was refused.
  EXPECT_EQ(view.calls, BothPassesRefuse(refusal));
  EXPECT_EQ(controller().TransferCount(), 0u);
  EXPECT_EQ(controller().Eeprom(), eepromBefore);
}

// An image that is a FIFO nobody writes or endless zeros: both passes refuse it before any
// transfer.
TEST_F(TransferTest, ImageThatIsNotARegularFileIsRefusedBeforeAnyTransfer) {
  StartHelperFirmware();
  const std::string path = folder.File(kImageFile);
  for (const NotRegular kind : {NotRegular::Fifo, NotRegular::LinkToDevZero}) {
    SCOPED_TRACE(NameOf(kind));
    ASSERT_TRUE(folder.Put(kImageFile, kind));
    // Both kinds share the fixture's view, so the calls of the first round must go before the
    // second is judged.
    view.calls.clear();
    const std::string refusal = "QM520I2.iic is not a regular file (a FIFO, a device or a socket): " + path + "\n";

    WriteEeprom(view, folder.Prefix());
    VerifyEeprom(view, folder.Prefix());
    EXPECT_EQ(view.calls, BothPassesRefuse(refusal));
    EXPECT_EQ(controller().TransferCount(), 0u);
  }
}

// One differing byte, the message it must cause and the number of reads sent until then. The
// verifier stops at the chunk with the difference, so the count is offset / 16 + 1: offset 16
// needs 2 reads, offset 37 needs 3.
struct MismatchCase {
  std::size_t offset;
  std::string message;
  std::size_t readsSent;
};

void PrintTo(const MismatchCase& row, std::ostream* out) { *out << "offset " << row.offset; }

class EepromMismatch : public TransferTest, public testing::WithParamInterface<MismatchCase> {};

TEST_P(EepromMismatch, NamesByteAndLineOfTheFirstDifference) {
  StartHelperFirmware();
  const Bytes image = PatternImage(40);
  folder.Write(kImageFile, image);
  Bytes eeprom = image;
  // Flipping one bit makes this byte differ whatever the pattern holds there, and leaves all
  // others equal.
  eeprom[GetParam().offset] ^= 0x01;
  controller().SetEeprom(eeprom);

  VerifyEeprom(view, folder.Prefix());
  EXPECT_EQ(view.plains, std::vector<std::string>{GetParam().message});
  // The opening status is still the last one: a mismatch must not be followed by the message that
  // the device is verified.
  EXPECT_EQ(view.LastStatus(), "Verifing Device...");
  EXPECT_EQ(controller().Controls().size(), GetParam().readsSent);
  EXPECT_TRUE(view.errors.empty());
}

INSTANTIATE_TEST_SUITE_P(Offsets, EepromMismatch,
                         testing::Values(MismatchCase{0, "Byte: 0 at line#: 0 are not the same", 1},
                                         MismatchCase{16, "Byte: 0 at line#: 1 are not the same", 2},
                                         MismatchCase{37, "Byte: 5 at line#: 2 are not the same", 3},
                                         MismatchCase{39, "Byte: 7 at line#: 2 are not the same", 3}),
                         [](const auto& info) { return "Offset" + std::to_string(info.param.offset); });

TEST_F(TransferTest, ByteCorruptedOnItsWayBackIsReported) {
  StartHelperFirmware();
  const Bytes image = PatternImage(40);
  folder.Write(kImageFile, image);
  controller().SetEeprom(image);
  // The EEPROM holds the right image and only the answer is altered, so the verifier must judge
  // the bytes it received.
  controller().CorruptEepromReadAt(37);
  VerifyEeprom(view, folder.Prefix());
  EXPECT_EQ(view.plains, std::vector<std::string>{"Byte: 5 at line#: 2 are not the same"});
}

TEST_F(TransferTest, ShortEepromReadEndsTheVerifierUnjudged) {
  StartHelperFirmware();
  // The byte a short read leaves out is 0, as the zero-filled buffer is: judging the buffer
  // would pass the image.
  Bytes image = PatternImage(16);
  image[15] = 0x00;
  folder.Write(kImageFile, image);
  controller().SetEeprom(image);
  controller().ArmFault(qm520emu::Fault::ShortRead, qm520emu::FaultTarget::Control, 1);

  VerifyEeprom(view, folder.Prefix());
  EXPECT_EQ(view.calls, (std::vector<std::string>{"status: Verifing Device...", "range: 0..16", "step: 16",
                                                  "pos: 0"}));
  // The short read counts as a failed request, which is why the pass ends with neither a mismatch
  // nor a closing status.
  EXPECT_EQ(g_bLastResult, 0);
}

TEST_F(TransferTest, FailedWriteEndsTheWriterSilentlyAndTheVerifierReportsIt) {
  StartHelperFirmware();
  const Bytes image = PatternImage(40);
  folder.Write(kImageFile, image);
  // The fault is used up by the writer's request, so the verifier further down can read without
  // the faults being cleared.
  controller().ArmFault(qm520emu::Fault::Stall, qm520emu::FaultTarget::Control, 1);

  WriteEeprom(view, folder.Prefix());
  EXPECT_EQ(view.calls, (std::vector<std::string>{"status: Writing to device...", "range: 0..40", "step: 16",
                                                  "pos: 0"}));
  // Still 0xFF throughout, so the stalled request changed none of the first sixteen bytes.
  EXPECT_EQ(EepromStart(16), Bytes(16, 0xFF));

  // The link was closed on that way out: the verifier opens it again and finds the difference.
  RecordingUpdateView verifyView;
  VerifyEeprom(verifyView, folder.Prefix());
  // Relies on the pattern's first byte not being 0xFF, the value that the unwritten EEPROM
  // returns.
  EXPECT_EQ(verifyView.plains, std::vector<std::string>{"Byte: 0 at line#: 0 are not the same"});
}

TEST_F(TransferTest, FailedReadEndsTheVerifierSilently) {
  StartHelperFirmware();
  const Bytes image = PatternImage(40);
  folder.Write(kImageFile, image);
  // With matching contents a mismatch is ruled out, so the early end can only come from the failed
  // read.
  controller().SetEeprom(image);
  controller().ArmFault(qm520emu::Fault::Stall, qm520emu::FaultTarget::Control, 1);
  VerifyEeprom(view, folder.Prefix());
  EXPECT_EQ(view.calls, (std::vector<std::string>{"status: Verifing Device...", "range: 0..40", "step: 16",
                                                  "pos: 0"}));
}

TEST_F(TransferTest, PassesWithoutTheImageTouchNoDevice) {
  // The folder is left empty and no helper firmware is started: each pass must give up at the
  // file, before it opens the link or sets up the progress bar.
  WriteEeprom(view, folder.Prefix());
  VerifyEeprom(view, folder.Prefix());
  EXPECT_EQ(view.calls, (std::vector<std::string>{"status: Writing to device...",
                                                  "error: Could not open file to write",
                                                  "status: Verifing Device...",
                                                  "error: Could not open file to read!!!"}));
  EXPECT_EQ(controller().TransferCount(), 0u);
}

}  // namespace
