/*
 * Opens links and hands their requests to the decoder, with the exchange supplying the device and
 * recording owed replies. OpenLink prefers the thread's set exchange, then its pending one, and
 * otherwise creates a hold that the link owns.
 */
#include "platform/ezusb/ezusb_link.h"

#include <chrono>
#include <utility>

namespace ezusb {

Link::Link(ExchangeHold& exchange) : exchange_(exchange) {}

// Members initialize in declaration order: own_ must stay declared before exchange_, or the
// reference would bind through an unfilled pointer.
Link::Link(std::unique_ptr<ExchangeHold> own) : own_(std::move(own)), exchange_(*own_) {}

DWORD Link::Request(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
                    DWORD* bytesReturned) {
  return PerformRequest(exchange_.device(), exchange_, code, in, inSize, out, outSize,
                        bytesReturned);
}

std::unique_ptr<Link> OpenLink(const char* name, DWORD& error) {
  ExchangeHold* exchange = ThreadExchange();
  if (exchange == nullptr || exchange->LinkName() != name) exchange = PendingExchange::HoldFor(name);
  if (exchange != nullptr) {
    // The exchange looked the controller up once; a link never looks again on its own.
    error = exchange->Error();
    return error == ERROR_SUCCESS ? std::make_unique<Link>(*exchange) : nullptr;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(LockTimeoutMs());
  auto own = std::make_unique<ExchangeHold>(name, deadline);
  error = own->Error();
  return error == ERROR_SUCCESS ? std::make_unique<Link>(std::move(own)) : nullptr;
}

}  // namespace ezusb
