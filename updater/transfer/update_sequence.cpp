// The Update command: the three passes in order, each whatever the previous one did, then the
// closing notice. A file error raised by a pass ends the command; its caller reports it.
#include "updater/transfer/driver_link.h"
#include "updater/transfer/firmware_transfer.h"
#include "updater/transfer/program_folder.h"

// A program path that cannot be had whole ends the command with its one message: no pass runs,
// so no file is read from another folder and nothing reaches the controller.
UpdateOutcome RunUpdateSequence(UpdateView& view) {
  if (const auto folder = ProgramFolderOrRefuse(view)) return RunUpdateSequence(view, *folder);
  return {};
}

namespace {

void RunPasses(UpdateView& view, const UpdatePassCalls& passes) {
  {
    SequenceHold hold;  // let go before the closing notice: the passes are over
    passes.downloadVendAx();
    passes.writeEeprom();
    passes.verifyEeprom();
  }
  view.ShowInformation("Turn off device and\nunplug usb cable.\n\n", "INFORMATION");
}

}  // namespace

UpdateOutcome RunUpdateSequence(UpdateView& view, const std::string& folder, EepromWriteOrder order,
                                const TransferShape& shape) {
  UpdateOutcome outcome;
  RunPasses(view, {[&] { outcome.passes.push_back(DownloadVendAx(view, folder, shape)); },
                   [&] { outcome.passes.push_back(WriteEeprom(view, folder, order, shape)); },
                   [&] { outcome.passes.push_back(VerifyEeprom(view, folder, shape, outcome.passes.back())); }});
  return outcome;
}

void RunUpdateSequence(UpdateView& view, const UpdatePassCalls& passes) {
  if (ProgramFolderOrRefuse(view)) RunPasses(view, passes);
}
