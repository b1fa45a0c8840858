/*
 * Prints the udev advice at most once per hint object and keeps one such object for the whole
 * process.
 */
#include "platform/usb/access_denied_hint.h"

namespace ezusb {

bool AccessDeniedHint::Report(const std::string& nodePath, std::FILE* sink) {
  // The exchange sets the flag and reads its old value in one step, so only one of several threads
  // prints.
  if (reported_.exchange(true)) return false;
  std::fprintf(sink,
               "qm520 driver: permission denied opening %s; the udev rule "
               "packaging/60-qm520-usb.rules (installed as lib/udev/rules.d/60-qm520-usb.rules) "
               "grants the logged-in user access: install it, run 'udevadm control --reload' "
               "and replug the controller\n",
               nodePath.c_str());
  std::fflush(sink);
  return true;
}

AccessDeniedHint& ProcessAccessDeniedHint() {
  static AccessDeniedHint hint;
  return hint;
}

}  // namespace ezusb
