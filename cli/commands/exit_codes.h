// What qm520 tells its caller, by exit status, and the one table of their meanings that the
// help prints and the man page and docs/qm520.md repeat word for word (a test holds them to it).
#pragma once

#include <array>

namespace qm520cli {

enum ExitCode : int {
  kExitOk = 0,
  kExitCommandFailed = 1,  // the controller failed or refused the command
  kExitUsage = 2,          // bad usage: unknown command or option, a number out of range
  kExitNoController = 3,   // nothing attached, or no controller at that instance
  kExitBadFile = 4,        // a missing, unreadable or faulty input file; nothing was sent
  kExitMismatch = 5,       // the EEPROM read back differs from the image
  kExitNoAccess = 6,       // this user may not open the controller's device node; nothing was sent
};

struct ExitStatusMeaning {
  int status;
  const char* meaning;
};

inline constexpr std::array<ExitStatusMeaning, 8> kExitStatusTable{{
    {kExitOk, "success"},
    {kExitCommandFailed,
     "the controller failed or refused the command (the reason is on stderr); update, verify: the EEPROM "
     "was not verified, and the last line names the cause (another program kept the controller busy, a "
     "request was refused or unanswered, the controller went away); image try: the image connected, but "
     "not as a controller that qm520 finds (ids the id table does not hold, or no answer to the query)"},
    {kExitUsage, "bad usage: an unknown command or option, a value out of range, an instance above 64"},
    {kExitNoController,
     "no controller attached, or none at the instance given with -d; wait: none came within --within S; "
     "image try: the image did not connect within --within S, which is inconclusive"},
    {kExitBadFile,
     "a missing, unreadable or faulty input file, and nothing was sent: a helper file that would not load "
     "whole or whose record checksums do not match (--force-helper-checksum loads it), an image that is "
     "not a well-formed 0xC0 or 0xC2 image (update --force writes it), an image that enumerates on the "
     "emulated chip with ids the id table does not hold (update --force-ids writes it); image info: the "
     "image has a structural fault; image try: the image is not well-formed, and was not tried"},
    {kExitMismatch, "update, verify: the EEPROM read back differs from the image"},
    {kExitNoAccess,
     "no access: a controller is attached at the instance, but this user may not open its device node "
     "(the udev rule 60-qm520-usb.rules grants it); nothing was sent"},
    {130, "interrupted by Ctrl-C or SIGTERM (the shell shows 130 or 143); update, verify: after a notice "
          "of what the controller may be left with and what to run"},
}};

}  // namespace qm520cli
