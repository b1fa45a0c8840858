// One open driver link: the controller it names, held from the open to the close, and the
// decoding of each control code's record into one USB operation.
#pragma once

#include <memory>
#include <string>

#include "platform/ezusb/ezusb_device.h"
#include "platform/ezusb/exchange_hold.h"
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
inline constexpr std::uint8_t kFirmwareLoadRequest = 0xA0;

class Link {
 public:
  // A link within an exchange: it talks to the exchange's controller and leaves the hold to it.
  explicit Link(ExchangeHold& exchange);
  // A link that is an exchange of its own, from its open to its close.
  explicit Link(std::unique_ptr<ExchangeHold> own);
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  // Performs one request. Returns ERROR_SUCCESS or the Windows error code; bytesReturned
  // (when given) receives the bytes moved. A record shorter than its code's record size, or
  // fields the request cannot carry, fail with ERROR_INVALID_PARAMETER before any transfer.
  DWORD Request(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
                DWORD* bytesReturned);

 private:
  std::unique_ptr<ExchangeHold> own_;
  ExchangeHold& exchange_;
};

// Opens the link that name ("2qm5s-N") names. Within the calling thread's exchange for that
// name, the link uses the exchange's controller; otherwise it holds the controller itself until
// it is closed (ExchangeHold). On failure returns null and sets error: ERROR_FILE_NOT_FOUND for
// a link that does not exist, ERROR_BUSY, ERROR_ACCESS_DENIED (with the process's one stderr
// hint) when the device node cannot be opened, and so on.
std::unique_ptr<Link> OpenLink(const char* name, DWORD& error);

}  // namespace ezusb
