// The second pass: writes the image into the EEPROM from address 0 in 16-byte chunks through
// the helper firmware's EEPROM request.
#include <cstring>

#include "updater/transfer/device_requests.h"
#include "updater/transfer/driver_link.h"
#include "updater/transfer/eeprom_image.h"
#include "updater/transfer/firmware_transfer.h"
#include "updater/transfer/pass_ends.h"
#include "updater/transfer/program_folder.h"

namespace {

PassOutcome WriteImage(UpdateView& view, const std::string& folder) {
  const std::string path = folder + kImageFile;
  view.SetStatusText("Writing to device...");

  CFile image;
  DriverLink link;
  std::uint64_t length = 0;
  if (auto failed = StartImagePass(view, UpdatePass::WriteEeprom, path, "Could not open file to write",
                                   "Nothing was written.", image, link, length)) {
    return *failed;
  }
  BYTE chunk[kEepromBufferSize] = {};
  WORD address = 0;
  for (std::uint64_t remaining = length; remaining > 0;) {
    const unsigned size = TakeChunk(remaining);
    image.Read(chunk, size);
    // A failed request ends the pass silently; the verifier reports what differs.
    if (!SendEepromWrite(address, chunk, size)) return RequestFailed(UpdatePass::WriteEeprom, address);
    view.StepProgress();
    address = static_cast<WORD>(address + kEepromChunkSize);
  }
  image.Close();
  link.Close();
  view.SetStatusText("Done writing...");
  return PassEnds(UpdatePass::WriteEeprom, PassEnd::Done);
}

}  // namespace

PassOutcome WriteEeprom(UpdateView& view) {
  if (const auto folder = ProgramFolderOrRefuse(view)) return WriteEeprom(view, *folder);
  return PassEnds(UpdatePass::WriteEeprom, PassEnd::FileProblem);
}

PassOutcome WriteEeprom(UpdateView& view, const std::string& folder) {
  return RunPass(view, UpdatePass::WriteEeprom, [&] { return WriteImage(view, folder); });
}
