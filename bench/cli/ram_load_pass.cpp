// qm520's RAM load as a process of its own, for qm520_ram_load_bench: what `qm520 update` and
// `verify` do up to the CPU's release, in the same order with the same code: the controller
// looked up and its node checked, the sequence's hold (the lock, the update's flag, the reply
// mark), the test open, and the load pass with the records merged. What qm520 does around it
// (its option parse, the files' staging and checks, and after the load the reopen, the helper's
// identity and the EEPROM passes) is left out. Exits 0 when the load went through.
// Usage: qm520_ram_load_pass FOLDER/ (FOLDER holds Vend_Ax.hex)
#include <cstdio>
#include <optional>
#include <string>

#include "bench/support/quiet_update_view.h"
#include "cli/system/node_access.h"
#include "platform/usb/usb_device.h"
#include "updater/transfer/driver_link.h"
#include "updater/transfer/firmware_transfer.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER/\n", argv[0]);
    return 2;
  }
  const auto controller = usb::FindController(0);
  if (!controller || !qm520cli::SystemNodeAccess(controller->NodePath())) return 1;
  std::optional<SequenceHold> hold(std::in_place);
  if (!hold->Held() || !DriverLink().Open()) return 1;
  QuietView view;
  TransferShape shape;
  shape.mergeRamRecords = true;
  const PassOutcome outcome = DownloadVendAx(view, argv[1], shape);
  hold.reset();
  for (const auto& message : view.messages) std::fprintf(stderr, "%s\n", message.c_str());
  return outcome.end == PassEnd::Done && view.messages.empty() ? 0 : 1;
}
