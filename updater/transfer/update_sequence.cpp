// The Update command: the three passes in order, each whatever the previous one did, then the
// closing notice. A file error raised by a pass ends the command; its caller reports it.
#include "updater/transfer/firmware_transfer.h"
#include "updater/transfer/program_folder.h"

void RunUpdateSequence(UpdateView& view) { RunUpdateSequence(view, ProgramFolder()); }

void RunUpdateSequence(UpdateView& view, const std::string& folder) {
  DownloadVendAx(view, folder);
  WriteEeprom(view, folder);
  VerifyEeprom(view, folder);
  view.ShowInformation("Turn off device and\nunplug usb cable.\n\n", "INFORMATION");
}
