/*
 * Turns a control code and its packed record into one control or bulk transfer. The code gives the
 * least record size, checked before any field is read; the fields then become a setup packet or a
 * pipe number. The caller's out buffer carries the data whichever way it moves, except in a vendor
 * write, whose byte sits in the record. Bulk requests also keep the ledger told; control requests
 * leave it alone.
 */
#include "platform/ezusb/request_decoding.h"

namespace ezusb {
namespace {

constexpr std::uint8_t kTypeVendor = 0x40;
constexpr std::uint8_t kDirectionIn = 0x80;

// Records are little-endian byte layouts; read them by offset, whatever the host's layout.
std::uint16_t U16At(const std::uint8_t* record, std::size_t offset) {
  return static_cast<std::uint16_t>(record[offset] | (record[offset + 1] << 8));
}

std::uint32_t U32At(const std::uint8_t* record, std::size_t offset) {
  // Widened before the shift: as a plain int, a top byte of 0x80 or more would run into the sign
  // bit.
  return static_cast<std::uint32_t>(record[offset]) |
         static_cast<std::uint32_t>(record[offset + 1]) << 8 |
         static_cast<std::uint32_t>(record[offset + 2]) << 16 |
         static_cast<std::uint32_t>(record[offset + 3]) << 24;
}

// Zero stands for an unknown code, so no real record may have that size.
DWORD RecordSizeOf(DWORD code) {
  switch (code) {
    case kVendorRequest: return kVendorRequestRecordSize;
    case kVendorOrClassRequest: return kVendorOrClassRecordSize;
    case kAnchorDownload: return kAnchorDownloadRecordSize;
    case kBulkWrite:
    case kBulkRead: return kBulkPipeRecordSize;
    default: return 0;
  }
}

}  // namespace

DWORD PerformRequest(Device& device, ReplyLedger& ledger, DWORD code, const void* in,
                     DWORD inSize, void* out, DWORD outSize, DWORD* bytesReturned) {
  // Zeroed first, so every early refusal reports no bytes moved.
  if (bytesReturned != nullptr) *bytesReturned = 0;
  const DWORD recordSize = RecordSizeOf(code);
  if (recordSize == 0) return ERROR_INVALID_FUNCTION;
  if (in == nullptr || inSize < recordSize) return ERROR_INVALID_PARAMETER;
  if (out == nullptr && outSize != 0) return ERROR_INVALID_PARAMETER;
  const auto* record = static_cast<const std::uint8_t*>(in);
  auto* data = static_cast<std::uint8_t*>(out);

  usb::Status status = usb::Status::InvalidParam;
  std::size_t moved = 0;
  switch (code) {
    case kVendorRequest: {
      const usb::SetupPacket setup{kTypeVendor, record[0], U16At(record, 2), U16At(record, 4)};
      const std::uint16_t length = U16At(record, 6);
      const std::uint8_t direction = record[8];
      if (direction == 0) {
        // Host to device: the data is the record's one byte, so at most one byte leaves.
        if (length > 1) return ERROR_INVALID_PARAMETER;
        std::uint8_t byte = record[9];
        status = device.Control(setup, &byte, length, moved);
      } else if (direction == 1) {
        // The length comes from the record, not from outSize, so it must fit the caller's buffer.
        if (length > outSize) return ERROR_INVALID_PARAMETER;
        usb::SetupPacket inSetup = setup;
        inSetup.requestType |= kDirectionIn;
        status = device.Control(inSetup, data, length, moved);
      } else {
        return ERROR_INVALID_PARAMETER;
      }
      break;
    }
    case kVendorOrClassRequest: {
      const std::uint8_t direction = record[0];
      const std::uint8_t type = record[1];
      const std::uint8_t recipient = record[2];
      // Type has two bits and recipient five, so larger values would spill into their neighbours.
      // An outSize of 0x10000 would be cut to 0 by the 16-bit length.
      if (direction > 1 || type > 3 || recipient > 0x1F || outSize > 0xFFFF) {
        return ERROR_INVALID_PARAMETER;
      }
      // Direction 1, type 2, recipient 0 gives 0x80 | 0x40 = 0xC0.
      const usb::SetupPacket setup{
          static_cast<std::uint8_t>(direction << 7 | type << 5 | recipient), record[4],
          U16At(record, 6), U16At(record, 8)};
      status = device.Control(setup, data, static_cast<std::uint16_t>(outSize), moved);
      break;
    }
    case kAnchorDownload: {
      if (outSize > 0xFFFF) return ERROR_INVALID_PARAMETER;
      const usb::SetupPacket setup{kTypeVendor, kFirmwareLoadRequest, U16At(record, 0), 0};
      status = device.Control(setup, data, static_cast<std::uint16_t>(outSize), moved);
      break;
    }
    case kBulkWrite:
    case kBulkRead: {
      const Direction direction = code == kBulkRead ? Direction::In : Direction::Out;
      // A packet asks for a reply, owed until one comes whole: a caller that ends in between
      // leaves it for the next exchange to drop.
      const std::size_t pipe = U32At(record, 0);
      if (!device.HasPipe(pipe, direction)) return ERROR_INVALID_PARAMETER;
      ledger.BulkStarting();
      if (direction == Direction::Out) ledger.PacketGoing();
      status = device.Bulk(pipe, direction, data, outSize, moved);
      // A failed or empty read leaves the reply owed.
      if (direction == Direction::In && status == usb::Status::Ok && moved > 0) ledger.ReplyCame();
      break;
    }
  }
  // Set on failure too, so a caller sees how much a broken-off transfer moved.
  if (bytesReturned != nullptr) *bytesReturned = static_cast<DWORD>(moved);
  return device.ErrorOf(status);
}

}  // namespace ezusb
