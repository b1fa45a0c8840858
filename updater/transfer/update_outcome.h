// How each update pass ended, told to its caller (and to its view as it ends) so that a front end
// judges an update by that rather than by the texts it shows. The dialog ignores it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

enum class UpdatePass { LoadHelper, WriteEeprom, VerifyEeprom };

enum class PassEnd {
  Done,         // ran to its end: loaded, written, or every byte read back matched
  Busy,         // another program kept the controller for the whole timeout (error 170); nothing sent
  Gone,         // no controller could be opened, or it went away during the pass
  Refused,      // a request failed with the controller still there: stalled, unanswered, short
  Mismatch,     // a byte read back differs from the image
  FileProblem,  // a file missing, not a regular file, faulty or too long, or no program path
};

struct PassOutcome {
  UpdatePass pass = UpdatePass::LoadHelper;
  PassEnd end = PassEnd::Done;
  // The request's target when a request failed (Gone, Refused), or the first byte that differs
  // (Mismatch): an EEPROM offset, or for the load a RAM address; nothing when no request failed
  // or the one that did had no target (the CPU hold or release).
  std::optional<std::uint32_t> at;
  // The failed request's error code as the link gave it (GetLastError); 0 for a read that
  // returned fewer bytes than asked for.
  std::uint32_t error = 0;
  // The pass went on to its end past the failed request (the load does): everything but the
  // failed request's part was sent.
  bool wentOn = false;
  // The marker-last write read back and matched all of the image but byte 0 before it wrote the
  // boot marker (told on the write's outcome), so the verify pass after it read byte 0 only (told
  // on the verify's outcome).
  bool bodyCompared = false;

  bool Done() const { return end == PassEnd::Done; }
};

// The passes of a sequence in the order they ran.
struct UpdateOutcome {
  std::vector<PassOutcome> passes;

  // The last pass, the verifier, read every byte back as the image has it.
  bool Verified() const {
    return !passes.empty() && passes.back().pass == UpdatePass::VerifyEeprom && passes.back().Done();
  }
  // Why it was not verified: the first pass that did not run to its end (nothing when all did).
  const PassOutcome* Cause() const {
    for (const PassOutcome& outcome : passes) {
      if (!outcome.Done()) return &outcome;
    }
    return nullptr;
  }
};
