// The third pass: reads the EEPROM back chunk by chunk (or in the helper's long blocks, when
// qm520 asked and it told them) and compares it with the image, stopping at the first byte that
// differs. After a marker-last write that compared the body before the marker, it reads back
// byte 0 alone: the rest was read back and matched then, and nothing but the marker was written
// after it, so reading the body again would prove nothing new.
#include <functional>
#include <optional>
#include <vector>

#include "updater/transfer/device_requests.h"
#include "updater/transfer/driver_link.h"
#include "updater/transfer/eeprom_image.h"
#include "updater/transfer/firmware_transfer.h"
#include "updater/transfer/helper_identity.h"
#include "updater/transfer/pass_ends.h"
#include "updater/transfer/program_folder.h"

namespace {

PassOutcome MismatchAt(UpdateView& view, unsigned at) {
  view.ShowPlainMessage(MismatchMessage(at));
  PassOutcome mismatch = PassEnds(UpdatePass::VerifyEeprom, PassEnd::Mismatch);
  mismatch.at = at;
  return mismatch;
}

// What both ways of verifying share: the image opened, the driver's link, and at the end
// "Device Verified...". `compare` reads back and compares; an outcome it returns ends the pass
// there.
using Comparison = std::function<std::optional<PassOutcome>(CFile& image, std::uint64_t length)>;

PassOutcome RunComparison(UpdateView& view, const std::string& folder, const Comparison& compare) {
  const std::string path = folder + kImageFile;
  view.SetStatusText("Verifing Device...");

  CFile image;
  DriverLink link;
  std::uint64_t length = 0;
  if (auto failed = StartImagePass(view, UpdatePass::VerifyEeprom, path, "Could not open file to read!!!",
                                   "Nothing was verified.", image, link, length)) {
    return *failed;
  }
  if (auto ended = compare(image, length)) return *ended;
  image.Close();
  link.Close();
  view.SetStatusText("Device Verified...");
  return PassEnds(UpdatePass::VerifyEeprom, PassEnd::Done);
}

// Byte 0 read back and compared with the image's; the progress then stands at the image's
// length, all of it compared between the two passes.
PassOutcome CompareMarker(UpdateView& view, const std::string& folder) {
  const auto compareByte0 = [&](CFile& image, std::uint64_t length) -> std::optional<PassOutcome> {
    if (length == 0) return std::nullopt;
    BYTE expected = 0;
    BYTE marker = 0;
    image.Read(&expected, 1);
    // What ends here still tells that the body was compared before the marker.
    PassOutcome ended;
    if (!SendEepromRead(0, &marker, 1)) ended = RequestFailed(UpdatePass::VerifyEeprom, 0);
    else if (marker != expected) ended = MismatchAt(view, 0);
    if (ended.end != PassEnd::Done) {
      ended.bodyCompared = true;
      return ended;
    }
    view.SetProgressPos(static_cast<int>(length));
    return std::nullopt;
  };
  PassOutcome outcome = RunComparison(view, folder, compareByte0);
  if (outcome.Done()) outcome.bodyCompared = true;
  return outcome;
}

PassOutcome CompareImage(UpdateView& view, const std::string& folder, const TransferShape& shape) {
  const auto compareChunks = [&](CFile& image, std::uint64_t length) -> std::optional<PassOutcome> {
    const unsigned block = shape.helperBlocks ? shape.helperBlocks->Ask().read : kEepromChunkSize;
    if (block != kEepromChunkSize) view.SetProgressStep(static_cast<int>(block));
    std::vector<BYTE> fileChunk(block > kEepromBufferSize ? block : kEepromBufferSize);
    std::vector<BYTE> eepromChunk(fileChunk.size());
    WORD address = 0;
    for (std::uint64_t remaining = length; remaining > 0;) {
      const unsigned size = TakeChunk(remaining, block);
      image.Read(fileChunk.data(), size);
      // A failed or short read ends the pass silently, so no stale byte is ever judged.
      if (!SendEepromRead(address, eepromChunk.data(), size)) {
        return RequestFailed(UpdatePass::VerifyEeprom, address);
      }
      for (unsigned i = 0; i < size; ++i) {
        if (fileChunk[i] != eepromChunk[i]) return MismatchAt(view, address + i);
      }
      view.StepProgress();
      address = static_cast<WORD>(address + block);
    }
    return std::nullopt;
  };
  return RunComparison(view, folder, compareChunks);
}

}  // namespace

PassOutcome VerifyEeprom(UpdateView& view) {
  // Without a program folder the pass ends as a file problem before it opens the image or the
  // link.
  if (const auto folder = ProgramFolderOrRefuse(view)) return VerifyEeprom(view, *folder);
  return PassEnds(UpdatePass::VerifyEeprom, PassEnd::FileProblem);
}

PassOutcome VerifyEeprom(UpdateView& view, const std::string& folder, const TransferShape& shape) {
  return RunPass(view, UpdatePass::VerifyEeprom, [&] { return CompareImage(view, folder, shape); });
}

PassOutcome VerifyEeprom(UpdateView& view, const std::string& folder, const TransferShape& shape,
                         const PassOutcome& written) {
  if (written.pass != UpdatePass::WriteEeprom || !written.Done() || !written.bodyCompared)
    return VerifyEeprom(view, folder, shape);
  return RunPass(view, UpdatePass::VerifyEeprom, [&] { return CompareMarker(view, folder); });
}
