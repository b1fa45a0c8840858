// The firmware update passes: load the helper firmware into the chip's RAM, write the image into
// the EEPROM, read it back and compare. They reach the window only through an UpdateView, and
// tell their caller how they ended (the dialog ignores that).
// File errors other than the end of a file are raised as CFileException and end the command.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/win32/win32.h"
#include "updater/transfer/update_view.h"

class HelperBlockQuery;

inline constexpr char kHelperFirmwareFile[] = "Vend_Ax.hex";
inline constexpr char kImageFile[] = "QM520I2.iic";

// The low byte of every request's result in the updater.
extern BYTE g_bLastResult;

// The path of a file that ships beside the running program; nothing when the program's own
// path cannot be had whole (see ProgramFolder).
std::optional<std::string> ProgramFolderFile(const char* fileName);

// Holds (1) or releases (0) the chip's CPU on the open link; shows "Could not reset CPU!!!" on
// failure. Returns whether the request succeeded.
bool ResetCpu(UpdateView& view, BYTE hold);

// The order in which the EEPROM writer sends the image's chunks.
enum class EepromWriteOrder {
  // From address 0 up: the first chunk, with the boot marker and the ids, goes first. Cut off
  // after it, the chip boots a valid header over a half-written body.
  FromAddressZero,
  // First the first chunk with byte 0 made 0xFF (no boot marker), then every other chunk from
  // address 16 up, and the first chunk with the real header last. Cut off anywhere, the chip
  // boots either its old firmware, a bare FX2 (04b4:8613) or the new firmware.
  HeaderLast,
  // First byte 0 made 0xFF alone (a cut inside that write tears byte 0 alone, over the old image
  // whole), then the rest of the first chunk and every other chunk from address 16 up; then
  // all of it but byte 0 read back and compared; then byte 0, the boot marker, alone, in a
  // write of one byte. Only that last write makes the image bootable, and a power cut inside it
  // tears that one byte only: the chip then boots as a bare FX2 (04b4:8613), the new firmware
  // (0xC2), or a default device with the new header's ids (0xC0). A body that reads back
  // otherwise ends the pass at its first differing byte, the marker unwritten. qm520's default.
  MarkerLast,
};

// How the passes shape their requests. The defaults are the dialog's: one RAM write per HEX
// record, 16-byte EEPROM chunks. qm520 merges the RAM load's records (updater/transfer/
// ram_writes.h) and asks the helper for its block sizes (updater/transfer/helper_identity.h).
struct TransferShape {
  bool mergeRamRecords = false;
  // When given, each EEPROM pass asks the helper through it once its link is open.
  HelperBlockQuery* helperBlocks = nullptr;
};

// Each pass takes its file from the program's folder, or from `folder` (a path prefix that
// ends in the path separator, or empty) for a front end or a test that keeps the files elsewhere.
// A program whose own path does not fit the module path buffer reads nothing from anywhere: the
// pass (or the whole sequence) shows why and ends. A file that is not a regular file (a FIFO, a
// device) is refused before anything is sent.
// A faulty "Vend_Ax.hex" (a short line, a non-hex digit, a record longer than 81 bytes, a line
// longer than any record, no end record) loads nothing and names the line; an image longer than 65535 bytes is refused.
// Each pass goes on as before whatever a request does; its outcome names the first request that
// failed (the load goes on past a record that fails), or the first byte that differs.
PassOutcome DownloadVendAx(UpdateView& view);
PassOutcome DownloadVendAx(UpdateView& view, const std::string& folder, const TransferShape& shape = {});
PassOutcome WriteEeprom(UpdateView& view);
PassOutcome WriteEeprom(UpdateView& view, const std::string& folder,
                        EepromWriteOrder order = EepromWriteOrder::FromAddressZero, const TransferShape& shape = {});
PassOutcome VerifyEeprom(UpdateView& view);
PassOutcome VerifyEeprom(UpdateView& view, const std::string& folder, const TransferShape& shape = {});
// After a marker-last write whose outcome says it compared the body, only byte 0 (the one byte
// written after that comparison) is read back; otherwise the whole image, as above.
PassOutcome VerifyEeprom(UpdateView& view, const std::string& folder, const TransferShape& shape,
                         const PassOutcome& written);

// The three passes in order, each whatever the previous one did, then the closing notice.
// A CFileException from a pass ends the command at once (the caller shows it in a stop box);
// the driver link and the files are released on that way out too.
// Its outcome holds the three passes' outcomes (none when the program's path cannot be had).
UpdateOutcome RunUpdateSequence(UpdateView& view);
UpdateOutcome RunUpdateSequence(UpdateView& view, const std::string& folder,
                                EepromWriteOrder order = EepromWriteOrder::FromAddressZero,
                                const TransferShape& shape = {});

// The three passes as a front end of its own runs them: the main dialog's members, each of
// which runs its pass above over the dialog's view (the dialog has no use for the outcomes).
struct UpdatePassCalls {
  std::function<void()> downloadVendAx;
  std::function<void()> writeEeprom;
  std::function<void()> verifyEeprom;
};
// The same sequence over those calls, from the program's folder (refused as above).
void RunUpdateSequence(UpdateView& view, const UpdatePassCalls& passes);
