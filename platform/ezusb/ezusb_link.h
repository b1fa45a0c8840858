// One open driver link: the controller it names, held from the open to the close, each request
// decoded by request_decoding.h onto the exchange's controller, whatever its transport.
#pragma once

#include <memory>
#include <string>

#include "platform/ezusb/exchange_hold.h"
#include "platform/ezusb/request_decoding.h"
#include "platform/win32/win32.h"

namespace ezusb {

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
// name (held, or pending: see PendingExchange), the link uses the exchange's controller;
// otherwise it holds the controller itself until
// it is closed (ExchangeHold). On failure returns null and sets error: ERROR_FILE_NOT_FOUND for
// a link that does not exist, ERROR_BUSY, ERROR_ACCESS_DENIED (with the process's one stderr
// hint) when the device node cannot be opened, and so on.
std::unique_ptr<Link> OpenLink(const char* name, DWORD& error);

}  // namespace ezusb
