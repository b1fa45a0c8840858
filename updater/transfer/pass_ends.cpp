#include "updater/transfer/pass_ends.h"

#include "platform/win32/win32.h"

PassOutcome LinkNotOpened(UpdatePass pass, const DriverLink& link) {
  return PassEnds(pass, link.Busy() ? PassEnd::Busy : PassEnd::Gone);
}

PassOutcome RequestFailed(UpdatePass pass, std::optional<std::uint32_t> at) {
  const DWORD error = GetLastError();
  // A device that left the bus, a link closed under the request, or no link at all.
  const bool gone = error == ERROR_DEVICE_NOT_CONNECTED || error == ERROR_FILE_NOT_FOUND ||
                    error == ERROR_INVALID_HANDLE;
  PassOutcome outcome = PassEnds(pass, gone ? PassEnd::Gone : PassEnd::Refused);
  outcome.at = at;
  outcome.error = error;
  return outcome;
}

PassOutcome RunPass(UpdateView& view, UpdatePass pass, const std::function<PassOutcome()>& body) {
  view.PassBegins(pass);
  const PassOutcome outcome = body();
  view.PassEnded(outcome);
  return outcome;
}
