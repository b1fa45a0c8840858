// One WinUSB transfer as the WinUSB double hands it on, and what came of it: run on a
// controller's model in this process (RunOnModel), or carried to one elsewhere
// (WinUsbDouble::CarryTransfers, piped_controller.h).
#pragma once

#include <windows.h>
#include <winusb.h>

#include <chrono>
#include <functional>
#include <vector>

#include "emulator/controller_model.h"

namespace qm520win {

// The error a WinUSB call of the double leaves for a controller that went away (winusb_double.h).
// Windows' WinUSB has several for it; this one differs from every code the chip maker's driver
// reports, so a test sees whose code the caller shows.
constexpr DWORD kWinUsbGoneError = ERROR_BAD_COMMAND;

struct CarriedTransfer {
  bool control = false;
  WINUSB_SETUP_PACKET setup{};  // control
  UCHAR pipe = 0;               // bulk
  std::vector<BYTE> dataSent;   // host-to-device data
  ULONG inLength = 0;           // device-to-host: the bytes asked for
};

struct CarriedOutcome {
  DWORD error = ERROR_SUCCESS;  // as the WinUSB call leaves it
  std::vector<BYTE> dataReturned;
  ULONG moved = 0;
};

// Runs a transfer to the controller that the double numbers `controller`, somewhere.
using TransferCarrier = std::function<CarriedOutcome(int controller, const CarriedTransfer&)>;

// How long a transfer waits for code on the chip's core (the helper firmware) to answer it.
inline constexpr std::chrono::milliseconds kCodeAnswerTimeout{5000};

// Runs transfer on model as WinUSB would end it: one that code on the core answers is waited
// for, up to kCodeAnswerTimeout; one still pending otherwise is given up, as its pipe's timeout
// would; a controller that went away fails with kWinUsbGoneError.
CarriedOutcome RunOnModel(qm520emu::ControllerModel& model, qm520emu::UrbToken token,
                          const CarriedTransfer& transfer);

}  // namespace qm520win
