// One open driver link: the controller it names, held from the open to the close, and the
// decoding of each control code's record into one USB operation.
#pragma once

#include <memory>
#include <string>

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
inline constexpr std::uint8_t kFirmwareLoadRequest = 0xA0;

class Link {
 public:
  // lockKey names the controller's lock (ControllerLockName); a timed-out bulk transfer marks
  // that a late reply may follow. Empty: no mark.
  explicit Link(std::unique_ptr<Device> device, std::string lockKey = {});
  // Parks the claimed device for the rest of the exchange (ParkClaim) unless the controller
  // went away; otherwise the claim ends here.
  ~Link();
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  // Performs one request. Returns ERROR_SUCCESS or the Windows error code; bytesReturned
  // (when given) receives the bytes moved. A record shorter than its code's record size, or
  // fields the request cannot carry, fail with ERROR_INVALID_PARAMETER before any transfer.
  DWORD Request(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
                DWORD* bytesReturned);

 private:
  std::unique_ptr<Device> device_;
  std::string lockKey_;
  bool gone_ = false;  // a request found the controller gone
};

// Opens the controller that name ("2qm5s-N") names and claims it; when a transfer of an
// earlier link timed out, what waits on its IN pipes is dropped first. On failure returns null and
// sets error: ERROR_FILE_NOT_FOUND for a link that does not exist, ERROR_ACCESS_DENIED (with
// the process's one stderr hint) when the device node cannot be opened, and so on.
std::unique_ptr<Link> OpenLink(const char* name, DWORD& error);

}  // namespace ezusb
