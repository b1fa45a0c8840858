// The second pass: writes the image into the EEPROM in 16-byte chunks (or in the helper's
// aligned blocks, when qm520 asked and it told them) through the helper firmware's EEPROM
// request, from address 0 up, with the header chunk last, or with the boot marker last and alone
// after the rest has been read back (and byte 0 made no boot marker first, alone).
#include <algorithm>
#include <cstring>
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

constexpr BYTE kNoBootMarker = 0xFF;

// Reads back all of the image but byte 0 in blocks of `block` bytes; the first byte that differs
// ends it, its message shown, as does a failed read, each told as the read-back's (the
// verifier's words), since that is what failed. Nothing when all of it matches.
std::optional<PassOutcome> CompareBody(UpdateView& view, const std::vector<BYTE>& image, unsigned block) {
  std::vector<BYTE> read(block);
  for (std::size_t address = 1; address < image.size(); address += block) {
    const auto size = static_cast<unsigned>(std::min<std::size_t>(block, image.size() - address));
    if (!SendEepromRead(static_cast<WORD>(address), read.data(), size))
      return RequestFailed(UpdatePass::VerifyEeprom, static_cast<std::uint32_t>(address));
    for (unsigned i = 0; i < size; ++i) {
      if (read[i] != image[address + i]) {
        const auto at = static_cast<unsigned>(address + i);
        view.ShowPlainMessage(MismatchMessage(at));
        PassOutcome mismatch = PassEnds(UpdatePass::VerifyEeprom, PassEnd::Mismatch);
        mismatch.at = at;
        return mismatch;
      }
    }
  }
  return std::nullopt;
}

PassOutcome WriteImage(UpdateView& view, const std::string& folder, EepromWriteOrder order,
                       const TransferShape& shape) {
  const std::string path = folder + kImageFile;
  view.SetStatusText("Writing to device...");

  CFile image;
  DriverLink link;
  std::uint64_t length = 0;
  if (auto failed = StartImagePass(view, UpdatePass::WriteEeprom, path, "Could not open file to write",
                                   "Nothing was written.", image, link, length)) {
    return *failed;
  }
  const EepromBlocks blocks = shape.helperBlocks ? shape.helperBlocks->Ask() : EepromBlocks{};
  const unsigned block = blocks.write;
  if (block != kEepromChunkSize) view.SetProgressStep(static_cast<int>(block));
  std::vector<BYTE> chunk(block > kEepromBufferSize ? block : kEepromBufferSize);
  std::vector<BYTE> header(chunk.size());
  WORD address = 0;
  std::uint64_t remaining = length;
  unsigned headerSize = 0;
  const bool markerLast = order == EepromWriteOrder::MarkerLast;
  std::vector<BYTE> whole;  // the image as written, for the read-back before the marker
  if ((order == EepromWriteOrder::HeaderLast || markerLast) && remaining > 0) {
    // The first request makes byte 0 no boot marker (the rest of its chunk is the image's
    // already); the real header chunk waits until the rest of the image is in place.
    headerSize = TakeChunk(remaining, block);
    image.Read(header.data(), headerSize);
    std::memcpy(chunk.data(), header.data(), headerSize);
    chunk[0] = kNoBootMarker;
    if (markerLast) {
      // Byte 0 goes first and alone: a power cut tears only the bytes of the write under way,
      // and one that tore byte 0 together with the ids and the first load record could leave
      // 0xC2 over torn code. Alone, a torn byte 0 lies over the old image, whole; the rest of
      // the block is written once byte 0 is no boot marker.
      if (!SendEepromWrite(0, chunk.data(), 1)) return RequestFailed(UpdatePass::WriteEeprom, 0);
      if (headerSize > 1 && !SendEepromWrite(1, chunk.data() + 1, headerSize - 1))
        return RequestFailed(UpdatePass::WriteEeprom, 1);
    } else if (!SendEepromWrite(0, chunk.data(), headerSize)) {
      return RequestFailed(UpdatePass::WriteEeprom, 0);
    }
    address = static_cast<WORD>(block);
    if (markerLast) {
      whole.assign(header.begin(), header.begin() + headerSize);
      view.StepProgress();
    }
  }
  while (remaining > 0) {
    const unsigned size = TakeChunk(remaining, block);
    image.Read(chunk.data(), size);
    if (markerLast) whole.insert(whole.end(), chunk.begin(), chunk.begin() + size);
    // A failed request ends the pass silently; the verifier reports what differs.
    if (!SendEepromWrite(address, chunk.data(), size)) return RequestFailed(UpdatePass::WriteEeprom, address);
    view.StepProgress();
    address = static_cast<WORD>(address + block);
  }
  if (headerSize > 0 && !markerLast) {
    if (!SendEepromWrite(0, header.data(), headerSize)) return RequestFailed(UpdatePass::WriteEeprom, 0);
    view.StepProgress();
  }
  if (headerSize > 0 && markerLast) {
    if (auto differs = CompareBody(view, whole, blocks.read)) return *differs;
    BYTE marker = header[0];
    if (!SendEepromWrite(0, &marker, 1)) return RequestFailed(UpdatePass::WriteEeprom, 0);
  }
  image.Close();
  link.Close();
  view.SetStatusText("Done writing...");
  PassOutcome done = PassEnds(UpdatePass::WriteEeprom, PassEnd::Done);
  done.bodyCompared = headerSize > 0 && markerLast;
  return done;
}

}  // namespace

PassOutcome WriteEeprom(UpdateView& view) {
  if (const auto folder = ProgramFolderOrRefuse(view)) return WriteEeprom(view, *folder);
  return PassEnds(UpdatePass::WriteEeprom, PassEnd::FileProblem);
}

PassOutcome WriteEeprom(UpdateView& view, const std::string& folder, EepromWriteOrder order,
                        const TransferShape& shape) {
  return RunPass(view, UpdatePass::WriteEeprom, [&] { return WriteImage(view, folder, order, shape); });
}
