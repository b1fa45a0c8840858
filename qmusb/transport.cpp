#include "qmusb/transport.h"

#include <cstdio>

#include "channel/error_code_text.h"
#include "channel/exchange_lock.h"
#include "platform/ui/core/afx_core.h"
#include "qmusb/command_packet.h"

char g_szLinkName[sizeof kDefaultLinkName] = "2qm5s-0";

namespace {

constexpr char kOpenFailedText[] =
    "Failed to open the USB driver.  Please check the USB connection status.";
constexpr char kFaultText[] = "Error!!! The board doesn't work correctly!";
constexpr char kUnsupportedText[] =
    "Invalid!!! The current board doesn't support this function.  Please check the manual.";

// Every box of the library comes after the command's last request: the controller is let go
// first, so that nothing waits on a click (a call made from inside the box included).
void ShowBox(const char* text) {
  ExchangeLock::ReleaseBeforeBox();
  AfxMessageBox(text, MB_OK);
}

void ShowErrorCode(DWORD error) { ShowBox(ErrorCodeText(error).c_str()); }

// One request on a link opened for it alone: open, issue, close.
int TransferOnPipe(DWORD code, DWORD pipe, BYTE* data, std::size_t length,
                   DWORD* received = nullptr) {
  if (!OpenDriver(g_szLinkName)) {
    g_hDriver = nullptr;
    ShowBox(kOpenFailedText);
    return 0;
  }
  BulkPipe record{pipe};
  DWORD bytesReturned = 0;
  const BOOL ok = DriverIoControl(g_hDriver, code, &record, sizeof record, data,
                                  static_cast<DWORD>(static_cast<WORD>(length)), &bytesReturned);
  if (ok) {
    if (received) *received = bytesReturned;
    CloseDriver(g_hDriver);
    return 1;
  }
  const DWORD error = GetLastError();
  CloseDriver(g_hDriver);
  ShowErrorCode(error);
  return 0;
}

int SendPacket(std::optional<std::size_t> length, CommandPacket& packet) {
  if (!length) {
    // A packet longer than its buffer is never built, let alone sent.
    ShowErrorCode(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return TransferOnPipe(IOCTL_EZUSB_BULK_WRITE, kWritePipe, packet.data(), *length);
}

}  // namespace

int SendCommand(BYTE code, std::int32_t value, int length) {
  CommandPacket packet;
  const auto sent = BuildCommandPacket(code, value, length, packet);
  return SendPacket(sent, packet);
}

int SendData(BYTE code, const std::int16_t* values, int length) {
  CommandPacket packet;
  const auto sent = BuildDataPacket(code, values, length, packet);
  return SendPacket(sent, packet);
}

int ReadReply(BYTE* buffer, int length, DWORD* received) {
  return TransferOnPipe(IOCTL_EZUSB_BULK_READ, kReadPipe, buffer,
                        static_cast<std::uint16_t>(length), received);
}

void ReportShortReply() { ShowErrorCode(ERROR_BAD_LENGTH); }

void ReportBusy() { ShowErrorCode(ERROR_BUSY); }

int CheckReplyStatus(BYTE status) {
  if (status == kStatusFault) {
    ShowBox(kFaultText);
    return -1;
  }
  if (status == kStatusUnsupported) {
    ShowBox(kUnsupportedText);
    return -2;
  }
  return 1;
}
