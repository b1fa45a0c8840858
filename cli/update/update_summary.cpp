/*
 * Turns the outcome of the passes into an exit status and the words that explain it.
 * SummarizeUpdate first asks whether the read-back matched: if so the exit status stays 0, and a
 * pass that failed on the way becomes only a note. Otherwise the cause picks the status through
 * ExitOf, while DescribeCause, Where and Advice supply the parts of the line. No function here
 * keeps state or talks to a controller.
 */
#include "cli/update/update_summary.h"

#include <cstdio>

#include "cli/commands/exit_codes.h"
#include "platform/win32/win32.h"

namespace qm520cli {

namespace {


// Each phrase starts with "the" because it is set into longer sentences, at their start as well as
// after "during" or "refused".
const char* PassWords(UpdatePass pass) {
  switch (pass) {
    case UpdatePass::LoadHelper: return "the helper firmware load";
    case UpdatePass::WriteEeprom: return "the EEPROM write";
    case UpdatePass::VerifyEeprom: return "the read-back";
  }
  return "the update";
}

// The result is appended directly to a phrase, hence the leading space. The same field is a RAM
// address in the helper load and an EEPROM offset in the other passes: 300 gives " at byte 300
// (0x012C)". A load without an address failed while holding or releasing the CPU; for the other
// passes a missing position adds nothing.
std::string Where(const PassOutcome& outcome) {
  if (!outcome.at) return outcome.pass == UpdatePass::LoadHelper ? " (the CPU hold or release)" : "";
  char text[48];
  if (outcome.pass == UpdatePass::LoadHelper) {
    std::snprintf(text, sizeof text, " at RAM address 0x%04X", *outcome.at);
  } else {
    std::snprintf(text, sizeof text, " at byte %u (0x%04X)", *outcome.at, *outcome.at);
  }
  return text;
}

// Error 0 means that the request itself did not fail, so what went wrong is its length.
std::string FailedRequestWords(std::uint32_t error) {
  switch (error) {
    case 0: return "it returned fewer bytes than asked for";
    case ERROR_GEN_FAILURE: return "the request stalled (error " + std::to_string(ERROR_GEN_FAILURE) + ")";
    case ERROR_SEM_TIMEOUT: return "it did not answer in time (error " + std::to_string(ERROR_SEM_TIMEOUT) + ")";
    default: return "the request failed with error " + std::to_string(error);
  }
}

// Only a mismatch and a file problem have a status of their own; the three ways of losing the
// controller share the general failure.
int ExitOf(PassEnd end) {
  switch (end) {
    case PassEnd::Done: return kExitOk;
    case PassEnd::Mismatch: return kExitMismatch;
    case PassEnd::FileProblem: return kExitBadFile;
    case PassEnd::Busy:
    case PassEnd::Gone:
    case PassEnd::Refused: break;
  }
  return kExitCommandFailed;
}

// The text follows a semicolon in the summary line, so it starts in lower case. A refusal is read
// by its pass: during the load the helper is not running yet, so the chip, cable or EEPROM is
// suspected; later the helper answers the requests, so its firmware is.
std::string Advice(const PassOutcome& outcome, const char* command) {
  const std::string again = std::string("run qm520 ") + command + " again";
  switch (outcome.end) {
    case PassEnd::Busy: return "close the other program and " + again;
    case PassEnd::Gone: return "plug it back in and " + again;
    case PassEnd::Refused:
      // A chip whose EEPROM holds broken firmware (an update cut off in the dialog's order) may
      // refuse even the RAM load; only the board's EEPROM-disconnect jumper gets past that.
      if (outcome.pass == UpdatePass::LoadHelper)
        return again + "; if it happens again, the chip or its cable is at fault, or its EEPROM holds broken "
                       "firmware: set the board's EEPROM-disconnect jumper, power it on, " + again +
               " and remove the jumper";
      return again + "; if it happens again, check the helper firmware (--helper): it must serve the EEPROM "
                     "request 0xA2";
    case PassEnd::FileProblem: return "its message is above; " + again;
    case PassEnd::Mismatch:
    case PassEnd::Done: break;
  }
  return again;
}

}  // namespace

// Single words without spaces, unlike the sentences of DescribeCause; a value outside the
// enumeration gives "unknown".
const char* PassEndName(PassEnd end) {
  switch (end) {
    case PassEnd::Done: return "done";
    case PassEnd::Busy: return "busy";
    case PassEnd::Gone: return "gone";
    case PassEnd::Refused: return "refused";
    case PassEnd::Mismatch: return "mismatch";
    case PassEnd::FileProblem: return "file_problem";
  }
  return "unknown";
}

const char* PassName(UpdatePass pass) {
  switch (pass) {
    case UpdatePass::LoadHelper: return "load";
    case UpdatePass::WriteEeprom: return "write";
    case UpdatePass::VerifyEeprom: return "verify";
  }
  return "unknown";
}

// Gone with neither a position nor an error code is taken as a controller that could not be opened
// at all; either of them means that it was lost during the pass. A load refused with error 0 and
// no address reads "the controller refused the helper firmware load (the CPU hold or release): it
// returned fewer bytes than asked for".
std::string DescribeCause(const PassOutcome& outcome) {
  const std::string pass = PassWords(outcome.pass);
  switch (outcome.end) {
    case PassEnd::Done: return pass + " ran to its end";
    case PassEnd::Busy:
      return "another program kept the controller busy (error " + std::to_string(ERROR_BUSY) + ") at " + pass +
             ", which sent nothing";
    case PassEnd::Gone:
      if (!outcome.at && outcome.error == 0) return "no controller could be opened for " + pass;
      return "the controller went away during " + pass + Where(outcome);
    case PassEnd::Refused:
      return "the controller refused " + pass + Where(outcome) + ": " + FailedRequestWords(outcome.error);
    case PassEnd::Mismatch: return "the read-back differs" + Where(outcome);
    case PassEnd::FileProblem: return pass + " could not use its file";
  }
  return pass + " failed";
}

UpdateSummary SummarizeUpdate(const char* command, int instance, const std::string& image,
                              const UpdateOutcome& outcome) {
  UpdateSummary summary;
  const std::string head = std::string(command) + ": the EEPROM of instance " + std::to_string(instance);
  // Null when there is no pass to blame, which happens after a clean run and also when no pass
  // ran, so it must be tested before each use.
  const PassOutcome* cause = outcome.Cause();
  if (outcome.Verified()) {
    if (cause) summary.line = head + " matches " + image + ", although " + DescribeCause(*cause);
    return summary;
  }
  if (!cause) {
    // No pass ran (the program's path could not be had): nothing was judged.
    summary.exit = kExitCommandFailed;
    summary.line = head + " was not verified: no pass ran";
    return summary;
  }
  summary.exit = ExitOf(cause->end);
  // A mismatch is a verdict on the EEPROM and gets no advice; the other causes leave the EEPROM
  // unjudged, so the line says what to do before trying again.
  if (cause->end == PassEnd::Mismatch) {
    summary.line = head + " differs from " + image + Where(*cause);
  } else {
    summary.line = head + " was not verified: " + DescribeCause(*cause) + "; " + Advice(*cause, command);
  }
  return summary;
}

}  // namespace qm520cli
