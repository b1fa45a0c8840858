// What qm520 tells its caller, by exit status.
#pragma once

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

}  // namespace qm520cli
