// What the WinUSB double's two halves share: the controllers, the handles each call gave out,
// the calls recorded. The SetupAPI and device-file half is winusb_double_devices.cpp; the
// WinUSB half is winusb_double.cpp.
#pragma once

#include <map>
#include <mutex>
#include <set>

#include "tests/windows/support/import_patch.h"
#include "tests/windows/support/winusb_double.h"

namespace qm520win {

struct WinUsbDouble::State {
  struct Controller {
    Binding binding;
    std::unique_ptr<qm520emu::ControllerModel> model;
    std::map<UCHAR, ULONG> timeouts;
  };
  struct DeviceSet {
    GUID guid;
    std::vector<int> controllers;  // by interface index
  };
  std::vector<Controller> controllers;
  std::vector<std::unique_ptr<ImportPatch>> patches;
  void* earlierCloseHandle = nullptr;  // what the modules called before the double
  mutable std::mutex mutex;
  std::vector<WinUsbCall> calls;
  std::map<HANDLE, int> files;                // device files open, and their controller
  std::map<WINUSB_INTERFACE_HANDLE, int> interfaces;
  std::set<DeviceSet*> sets;
  qm520emu::UrbToken nextToken = 1;
  int listings = 0;
  std::function<void(const WinUsbCall&)> transferObserver;
  std::function<void(int)> listingObserver;
  TransferCarrier carrier;  // null: transfers run on the models here
};

// The active double's state, or null.
WinUsbDouble::State* ActiveWinUsbDouble();
void SetActiveWinUsbDouble(WinUsbDouble::State* state);

// The double's SetupAPI and kernel32 functions by import name, for Attach.
std::vector<std::pair<const char*, void*>> WinUsbDoubleSetupApiFunctions();
std::vector<std::pair<const char*, void*>> WinUsbDoubleKernelFunctions();

// Device paths and ids, for both halves.
std::wstring DevicePathOf(const WinUsbDouble::State& state, int controller, const GUID& guid);
constexpr DWORD kFirstDevInst = 1000;

}  // namespace qm520win
