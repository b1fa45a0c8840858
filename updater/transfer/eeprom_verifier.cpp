// The third pass: reads the EEPROM back chunk by chunk and compares it with the image, stopping
// at the first byte that differs.
#include <cstdio>

#include "updater/transfer/device_requests.h"
#include "updater/transfer/driver_link.h"
#include "updater/transfer/eeprom_image.h"
#include "updater/transfer/firmware_transfer.h"
#include "updater/transfer/pass_ends.h"
#include "updater/transfer/program_folder.h"

namespace {

// Walks the file and the EEPROM in step, one chunk of each per round. The file and the link are
// locals, so an early return or an exception still closes the link and lets go of the lock through
// the destructor.
PassOutcome CompareImage(UpdateView& view, const std::string& folder) {
  const std::string path = folder + kImageFile;
  view.SetStatusText("Verifing Device...");

  CFile image;
  DriverLink link;
  std::uint64_t length = 0;
  if (auto failed = StartImagePass(view, UpdatePass::VerifyEeprom, path, "Could not open file to read!!!",
                                   "Nothing was verified.", image, link, length)) {
    return *failed;
  }
  // Only the first size bytes of each buffer belong to the current chunk; after a shorter last
  // chunk the rest is left over from the one before.
  BYTE fileChunk[kEepromBufferSize] = {};
  BYTE eepromChunk[kEepromBufferSize] = {};
  WORD address = 0;
  int chunkNumber = 0;
  for (std::uint64_t remaining = length; remaining > 0;) {
    // A 40-byte image gives sizes 16, 16 and 8 at addresses 0, 16 and 32.
    const unsigned size = TakeChunk(remaining);
    image.Read(fileChunk, size);
    // A failed or short read ends the pass silently, so no stale byte is ever judged.
    if (!SendEepromRead(address, eepromChunk, size)) return RequestFailed(UpdatePass::VerifyEeprom, address);
    for (unsigned i = 0; i < size; ++i) {
      if (fileChunk[i] != eepromChunk[i]) {
        char text[64];
        std::snprintf(text, sizeof text, "Byte: %d at line#: %d are not the same",
                      static_cast<int>(i), chunkNumber);
        view.ShowPlainMessage(text);
        PassOutcome mismatch = PassEnds(UpdatePass::VerifyEeprom, PassEnd::Mismatch);
        mismatch.at = address + i;
        return mismatch;
      }
    }
    ++chunkNumber;
    view.StepProgress();
    // With the longest image, 65535 bytes, the last chunk is at 65520 and this sum wraps to 0, but
    // nothing remains by then and the loop ends.
    address = static_cast<WORD>(address + kEepromChunkSize);
  }
  image.Close();
  link.Close();
  view.SetStatusText("Device Verified...");
  return PassEnds(UpdatePass::VerifyEeprom, PassEnd::Done);
}

}  // namespace

PassOutcome VerifyEeprom(UpdateView& view) {
  // Without a program folder the pass ends as a file problem before it opens the image or the
  // link.
  if (const auto folder = ProgramFolderOrRefuse(view)) return VerifyEeprom(view, *folder);
  return PassEnds(UpdatePass::VerifyEeprom, PassEnd::FileProblem);
}

PassOutcome VerifyEeprom(UpdateView& view, const std::string& folder) {
  // The lambda holds references to this call's arguments, so it must not be kept beyond the call.
  return RunPass(view, UpdatePass::VerifyEeprom, [&] { return CompareImage(view, folder); });
}
