#include "updater/transfer/pass_ends.h"

#include "platform/win32/win32.h"
#include "updater/transfer/device_requests.h"

PassOutcome LinkNotOpened(UpdatePass pass, const DriverLink& link) {
  return PassEnds(pass, link.Busy() ? PassEnd::Busy : PassEnd::Gone);
}

PassOutcome RequestFailed(UpdatePass pass, std::optional<std::uint32_t> at) {
  const DWORD error = GetLastError();
  PassOutcome outcome = PassEnds(pass, ControllerGone(error) ? PassEnd::Gone : PassEnd::Refused);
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
