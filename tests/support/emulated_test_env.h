// Device tests run against one emulated controller created before anything opens libusb, with
// every message box recorded and answered OK.
#pragma once

#include <string>
#include <vector>

#include "emulator/emulator.h"
#include "platform/ui/core/afx_core.h"

qm520emu::Emulator& TestEmulator();
// The boxes shown since the last ClearRecordedBoxes, in order.
std::vector<MessageBoxRequest> RecordedBoxes();
void ClearRecordedBoxes();
// Only the boxes' texts, for compact expectations.
std::vector<std::string> RecordedTexts();
