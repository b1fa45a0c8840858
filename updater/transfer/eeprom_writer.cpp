// The second pass: writes the image into the EEPROM in 16-byte chunks through the helper
// firmware's EEPROM request, from address 0 up or with the header chunk last.
#include <cstring>

#include "updater/transfer/device_requests.h"
#include "updater/transfer/driver_link.h"
#include "updater/transfer/eeprom_image.h"
#include "updater/transfer/firmware_transfer.h"
#include "updater/transfer/pass_ends.h"
#include "updater/transfer/program_folder.h"

namespace {

constexpr BYTE kNoBootMarker = 0xFF;

PassOutcome WriteImage(UpdateView& view, const std::string& folder, EepromWriteOrder order) {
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
  BYTE header[kEepromBufferSize] = {};
  WORD address = 0;
  std::uint64_t remaining = length;
  unsigned headerSize = 0;
  if (order == EepromWriteOrder::HeaderLast && remaining > 0) {
    // The first request makes byte 0 no boot marker (the rest of its chunk is the image's
    // already); the real header chunk waits until the rest of the image is in place.
    headerSize = TakeChunk(remaining);
    image.Read(header, headerSize);
    std::memcpy(chunk, header, headerSize);
    chunk[0] = kNoBootMarker;
    if (!SendEepromWrite(0, chunk, headerSize)) return RequestFailed(UpdatePass::WriteEeprom, 0);
    address = kEepromChunkSize;
  }
  while (remaining > 0) {
    const unsigned size = TakeChunk(remaining);
    image.Read(chunk, size);
    // A failed request ends the pass silently; the verifier reports what differs.
    if (!SendEepromWrite(address, chunk, size)) return RequestFailed(UpdatePass::WriteEeprom, address);
    view.StepProgress();
    address = static_cast<WORD>(address + kEepromChunkSize);
  }
  if (headerSize > 0) {
    if (!SendEepromWrite(0, header, headerSize)) return RequestFailed(UpdatePass::WriteEeprom, 0);
    view.StepProgress();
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

PassOutcome WriteEeprom(UpdateView& view, const std::string& folder, EepromWriteOrder order) {
  return RunPass(view, UpdatePass::WriteEeprom, [&] { return WriteImage(view, folder, order); });
}
