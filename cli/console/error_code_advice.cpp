/*
 * Turns the error code in a box text into words a user can act on. Both functions get the code
 * from ErrorCodeIn. ErrorCodeAdvice then looks it up in kAdvice through Find, while
 * UnreadVersionReason tests for two codes itself and hands any other text back unchanged.
 */
#include "cli/console/error_code_advice.h"

#include "channel/error_code_text.h"

namespace qm520cli {

namespace {

// One row of advice. The two texts are joined as "error code N means <meaning>: <action>", so they
// start in lower case and carry no full stop at the end.
struct Advice {
  DWORD code;
  const char* meaning;
  const char* action;
};

// The Windows error codes the system reports, as the table of error codes in docs/qm520.md has
// them.
constexpr Advice kAdvice[] = {
    {ERROR_FILE_NOT_FOUND, "the controller, or the pipe the request names, was not found (it went away, or runs firmware with other "
        "pipes)",
     "plug it in again and retry; update its firmware (qm520 update) if it stays"},
    {ERROR_ACCESS_DENIED, "access denied: this user may not use the controller's device node",
     "install the udev rule 60-qm520-usb.rules and plug the controller in again (man qm520)"},
    {ERROR_INVALID_HANDLE, "the link was not open for the request", "a fault of the calling program: report it with the steps that led there"},
    {ERROR_BAD_LENGTH, "the reply was shorter than the command's reply", "retry; if it stays, check the cable and the controller's firmware"},
    {ERROR_GEN_FAILURE, "the controller stalled the request (it runs no firmware that knows the command)",
     "power it off and on; if it stays, update its firmware (qm520 update)"},
    {ERROR_INVALID_PARAMETER, "a request the driver cannot send as asked", "a fault of the calling program: report it"},
    {ERROR_SEM_TIMEOUT, "no answer within the transfer timeout (--timeout, QM520_USB_TIMEOUT_MS, default 3000 ms)",
     "power the controller off and on; one that still answers nothing runs no controller firmware (a bare chip, "
     "a half-written EEPROM): qm520 update re-flashes it"},
    {ERROR_BUSY, "another program kept the controller (an update, say) for the whole transfer timeout",
     "wait for that program to finish, or close it, then retry"},
    {ERROR_MORE_DATA, "the reply was longer than the command's reply", "the firmware does not match this library: update it (qm520 update)"},
    {ERROR_DEVICE_NOT_CONNECTED, "the controller was unplugged during the exchange", "plug it in again and retry"},
};

// The result points into the constant table, so it stays valid for the whole run; it is null when
// no row has the code.
const Advice* Find(DWORD code) {
  for (const auto& advice : kAdvice)
    if (advice.code == code) return &advice;
  return nullptr;
}

}  // namespace

std::optional<std::string> ErrorCodeAdvice(const std::string& boxText) {
  const auto code = ErrorCodeIn(boxText);
  // A text without a code and a code without a row both end up as null here, so the one test below
  // covers the two cases.
  const Advice* advice = code ? Find(*code) : nullptr;
  if (!advice) return std::nullopt;
  return "error code " + std::to_string(advice->code) + " means " + advice->meaning + ": " + advice->action;
}

std::string UnreadVersionReason(const std::string& boxText, int instance) {
  const auto code = ErrorCodeIn(boxText);
  // Just these two codes suggest a chip without working firmware. With ERROR_ACCESS_DENIED, say,
  // the text goes back as it came, because advice to re-flash would mislead.
  if (code && (*code == ERROR_SEM_TIMEOUT || *code == ERROR_GEN_FAILURE)) {
    return boxText + ": it answers as a bare chip or not at all (no controller firmware, as after a half-written "
                     "EEPROM); power it off and on, or re-flash it: qm520 -d " +
           std::to_string(instance) + " update (if that cannot reach it either, set the board's EEPROM-disconnect "
                                      "jumper first)";
  }
  return boxText;
}

}  // namespace qm520cli
