// A stand-in for SetupAPI and Microsoft's WinUSB driver inside a test process, under a shipped
// module loaded unchanged: Attach points the module's setupapi.dll and winusb.dll imports, and
// its kernel32 CreateFileW and CloseHandle, at this double. SetupAPI lists each emulated
// controller as its binding makes it appear on Windows; CreateFileW opens its device path;
// WinUSB's calls run on the controller's model, and every WinUSB call is recorded as the module
// made it. Paths and handles that are not the double's go on to whatever the module called
// before (Windows, or the driver double when it was attached first), so both routes can be
// present at once.
//
// One double at a time per process; everything runs on the calling thread.
#pragma once

#include <windows.h>
#include <winusb.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "emulator/controller_model.h"
#include "tests/windows/support/carried_transfer.h"

namespace qm520win {

// How a controller appears to SetupAPI.
enum class Binding {
  OurInf,       // bound to WinUSB by our INF: its device interface and the USB device interface
  OtherTool,    // bound to WinUSB by another tool (Zadig): the USB device interface alone
  OtherDriver,  // a controller's ids, but bound to another driver
  OtherDevice,  // bound to WinUSB, but with ids that are no controller's (1234:5678)
};

struct WinUsbCall {
  enum class Kind { Open, Initialize, Control, Write, Read, Free, Close };
  Kind kind = Kind::Open;
  int controller = -1;          // which controller the call reached
  std::wstring path;            // Open
  WINUSB_SETUP_PACKET setup{};  // Control
  UCHAR pipe = 0;               // Write, Read
  ULONG length = 0;             // the buffer length given
  std::vector<BYTE> dataSent;      // host-to-device transfers
  std::vector<BYTE> dataReturned;  // device-to-host transfers
  bool succeeded = false;
  DWORD error = ERROR_SUCCESS;  // the last error the call left on failure
};

class WinUsbDouble {
 public:
  explicit WinUsbDouble(std::vector<Binding> controllers = {Binding::OurInf},
                        const qm520emu::ControllerConfig& config = {});
  ~WinUsbDouble();  // undoes every Attach
  WinUsbDouble(const WinUsbDouble&) = delete;
  WinUsbDouble& operator=(const WinUsbDouble&) = delete;

  // Routes module's imports here. Returns how many of them the module imports.
  int Attach(HMODULE module);
  // The imports Attach looks for: 5 of setupapi.dll, 8 of winusb.dll, 2 of kernel32.dll.
  static int ImportCount();

  int ControllerCount() const;
  qm520emu::ControllerModel& Model(int index = 0);
  // The device path of controller index, as SetupAPI gives it for its first interface.
  std::wstring DevicePath(int index) const;

  std::vector<WinUsbCall> Calls() const;
  // The Control, Write and Read calls alone.
  std::vector<WinUsbCall> Transfers() const;
  void ClearCalls();
  // Device files, WinUSB interfaces and device sets opened and not yet closed or freed.
  int OpenHandles() const;
  // How often the device list was asked for (SetupDiGetClassDevsW).
  int Listings() const;
  // Called on the caller's thread at each request for the device list, with its count so far
  // (this one included), before the list is made and outside the double's own lock: a
  // controller plugged in here is in that list.
  void OnListing(std::function<void(int)> observer);
  // Called on the caller's thread before each transfer runs (call holds its kind, controller,
  // setup or pipe), outside the double's own lock.
  void OnTransfer(std::function<void(const WinUsbCall&)> observer);
  // Runs every transfer through carrier from now on (a controller model that programs share:
  // piped_controller.h) instead of on this double's models; the SetupAPI list and the device
  // files stay the double's.
  void CarryTransfers(TransferCarrier carrier);
  // Each pipe's PIPE_TRANSFER_TIMEOUT as last set (pipe id 0: the control pipe), by controller.
  ULONG PipeTimeout(int controller, UCHAR pipe) const;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace qm520win
