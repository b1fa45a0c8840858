// The driver's five requests turned into USB transfers: each control code's record decoded from
// its little-endian bytes into one operation on a Device, and the outcome as the Windows error
// a caller reads. The one decoding of the records, whichever transport carries them.
#pragma once

#include <cstdint>

#include "fx2image/fx2_chip.h"
#include "platform/ezusb/ezusb_device.h"
#include "platform/win32/win32.h"

namespace ezusb {

// The driver's control codes.
inline constexpr DWORD kVendorRequest = 0x222014;
inline constexpr DWORD kVendorOrClassRequest = 0x222059;
inline constexpr DWORD kAnchorDownload = 0x22206D;
inline constexpr DWORD kBulkWrite = 0x222051;
inline constexpr DWORD kBulkRead = 0x22204E;

// Record sizes, alignment bytes included.
inline constexpr DWORD kVendorRequestRecordSize = 10;
inline constexpr DWORD kVendorOrClassRecordSize = 10;
inline constexpr DWORD kAnchorDownloadRecordSize = 2;
inline constexpr DWORD kBulkPipeRecordSize = 4;

// The FX2's firmware-load request, answered by the chip itself.
using fx2::kFirmwareLoadRequest;

// Told before the exchange's bulk transfers and when a packet goes and its reply came, so that
// a reply still owed when the exchange ends is dropped by the next one before its first.
class ReplyLedger {
 public:
  virtual ~ReplyLedger() = default;
  virtual void BulkStarting() = 0;
  virtual void PacketGoing() = 0;
  virtual void ReplyCame() = 0;
};

// Performs one request on device. Returns ERROR_SUCCESS or the Windows error code;
// bytesReturned (when given) receives the bytes moved. A record shorter than its code's record
// size, or fields the request cannot carry, fail with ERROR_INVALID_PARAMETER before any
// transfer.
DWORD PerformRequest(Device& device, ReplyLedger& ledger, DWORD code, const void* in,
                     DWORD inSize, void* out, DWORD outSize, DWORD* bytesReturned);

}  // namespace ezusb
