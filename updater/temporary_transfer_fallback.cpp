// TEMPORARY: compiled only while the tree has no transfer passes (target qm_transfer), so that
// the dialogs can be built and tried on their own. Update then does nothing.
#include "updater/transfer/firmware_transfer.h"

void DownloadVendAx(UpdateView&) {}
void WriteEeprom(UpdateView&) {}
void VerifyEeprom(UpdateView&) {}
void RunUpdateSequence(UpdateView&) {}
