// The ways a pass ends, as the passes build them from what they saw.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "updater/transfer/driver_link.h"
#include "updater/transfer/update_outcome.h"
#include "updater/transfer/update_view.h"

inline PassOutcome PassEnds(UpdatePass pass, PassEnd end) {
  PassOutcome outcome;
  outcome.pass = pass;
  outcome.end = end;
  return outcome;
}

// The link could not be opened: another program kept the controller (Busy), or none is there.
PassOutcome LinkNotOpened(UpdatePass pass, const DriverLink& link);

// A request just failed: the controller went away (the link's error says so) or refused it.
// Reads the thread's last error, so it is called before anything else can set it.
PassOutcome RequestFailed(UpdatePass pass, std::optional<std::uint32_t> at);

// Runs a pass's body between PassBegins and PassEnded on the view, and gives its outcome.
PassOutcome RunPass(UpdateView& view, UpdatePass pass, const std::function<PassOutcome()>& body);
