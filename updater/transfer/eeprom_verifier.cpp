// The third pass: reads the EEPROM back chunk by chunk (or in the helper's long blocks, when
// qm520 asked and it told them) and compares it with the image, stopping at the first byte that
// differs.
#include <vector>

#include "updater/transfer/device_requests.h"
#include "updater/transfer/driver_link.h"
#include "updater/transfer/eeprom_image.h"
#include "updater/transfer/firmware_transfer.h"
#include "updater/transfer/helper_identity.h"
#include "updater/transfer/pass_ends.h"
#include "updater/transfer/program_folder.h"

namespace {

PassOutcome CompareImage(UpdateView& view, const std::string& folder, const TransferShape& shape) {
  const std::string path = folder + kImageFile;
  view.SetStatusText("Verifing Device...");

  CFile image;
  DriverLink link;
  std::uint64_t length = 0;
  if (auto failed = StartImagePass(view, UpdatePass::VerifyEeprom, path, "Could not open file to read!!!",
                                   "Nothing was verified.", image, link, length)) {
    return *failed;
  }
  const unsigned block = shape.helperBlocks ? shape.helperBlocks->Ask().read : kEepromChunkSize;
  if (block != kEepromChunkSize) view.SetProgressStep(static_cast<int>(block));
  std::vector<BYTE> fileChunk(block > kEepromBufferSize ? block : kEepromBufferSize);
  std::vector<BYTE> eepromChunk(fileChunk.size());
  WORD address = 0;
  for (std::uint64_t remaining = length; remaining > 0;) {
    const unsigned size = TakeChunk(remaining, block);
    image.Read(fileChunk.data(), size);
    // A failed or short read ends the pass silently, so no stale byte is ever judged.
    if (!SendEepromRead(address, eepromChunk.data(), size)) return RequestFailed(UpdatePass::VerifyEeprom, address);
    for (unsigned i = 0; i < size; ++i) {
      if (fileChunk[i] != eepromChunk[i]) {
        const unsigned at = address + i;
        view.ShowPlainMessage(MismatchMessage(at));
        PassOutcome mismatch = PassEnds(UpdatePass::VerifyEeprom, PassEnd::Mismatch);
        mismatch.at = at;
        return mismatch;
      }
    }
    view.StepProgress();
    address = static_cast<WORD>(address + block);
  }
  image.Close();
  link.Close();
  view.SetStatusText("Device Verified...");
  return PassEnds(UpdatePass::VerifyEeprom, PassEnd::Done);
}

}  // namespace

PassOutcome VerifyEeprom(UpdateView& view) {
  if (const auto folder = ProgramFolderOrRefuse(view)) return VerifyEeprom(view, *folder);
  return PassEnds(UpdatePass::VerifyEeprom, PassEnd::FileProblem);
}

PassOutcome VerifyEeprom(UpdateView& view, const std::string& folder, const TransferShape& shape) {
  return RunPass(view, UpdatePass::VerifyEeprom, [&] { return CompareImage(view, folder, shape); });
}
