// What the EEPROM writer and verifier share: the image file, its chunks and its size limit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/ui/file/afx_file.h"
#include "platform/win32/win32.h"
#include "updater/transfer/driver_link.h"
#include "updater/transfer/update_outcome.h"
#include "updater/transfer/update_view.h"

constexpr unsigned kEepromChunkSize = 16;
// The chunk buffers of both passes.
constexpr std::size_t kEepromBufferSize = 81;
// The progress range and the EEPROM address are 16-bit.
constexpr std::uint64_t kMaxImageLength = 65535;

// Opens the image in binary mode, unshared; the cause of a failure goes to *error when given.
bool OpenImage(CFile& image, const std::string& path, CFileException* error = nullptr);

// The size of the next chunk (or block of `block` bytes), and what remains after it.
inline unsigned TakeChunk(std::uint64_t& remaining, unsigned block = kEepromChunkSize) {
  const unsigned size = remaining >= block ? block : static_cast<unsigned>(remaining);
  remaining -= size;
  return size;
}

// The message of a byte read back otherwise than the image has it, told by 16-byte chunk
// whatever the read's size: byte 5 of chunk 2 is address 37.
std::string MismatchMessage(unsigned at);

// The refusal of an image too long for the EEPROM; consequence says what was not done.
std::string ImageTooLongMessage(std::uint64_t length, const char* consequence);

// How both EEPROM passes start: open the image (else show openFailure, or for a file that is not
// a regular file its refusal, saying refusalConsequence), refuse an image too
// long for the EEPROM (saying refusalConsequence), open the link, and set the progress bar to
// the image's length in chunk steps from 0. Returns how pass ended, its message shown, when it
// cannot start; nothing when it can.
std::optional<PassOutcome> StartImagePass(UpdateView& view, UpdatePass pass, const std::string& path,
                                          const char* openFailure, const char* refusalConsequence, CFile& image,
                                          DriverLink& link, std::uint64_t& length);
