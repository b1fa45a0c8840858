// A stand-in for the chip maker's EZ-USB driver inside a test process, under a shipped module
// that is loaded unchanged: Attach points the module's kernel32 imports of CreateFileA,
// DeviceIoControl, CloseHandle and GetLastError at this double, which opens "\\.\2qm5s-N" as
// the N-th emulated controller, decodes each request's record byte by byte into one transfer
// of that controller's model, and records every call as the module made it. Paths, handles and
// errors that are not the driver's go on to Windows' own calls, so the module's other file and
// thread work is untouched.
//
// One double at a time per process; everything runs on the calling thread.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "emulator/controller_model.h"

namespace qm520win {

// One call the double received, with its arguments as the caller passed them.
struct DriverCall {
  enum class Kind { Open, Request, Close };
  Kind kind = Kind::Open;
  HANDLE handle = nullptr;  // Open: the handle returned; Request, Close: the handle passed

  // Open.
  std::string path;
  DWORD access = 0, share = 0, disposition = 0, flags = 0;
  bool securityAttributes = false, templateFile = false;

  // Request.
  DWORD code = 0;
  std::vector<BYTE> record;        // the first buffer, all of its given size
  bool dataBuffer = false;         // a second buffer was passed
  DWORD dataLength = 0;            // the second buffer's given length
  std::vector<BYTE> dataSent;      // host-to-device requests: the bytes the driver takes
  std::vector<BYTE> dataReturned;  // device-to-host requests: the bytes the driver filled in
  bool bytesReturnedGiven = false, overlapped = false;

  // Every kind.
  bool succeeded = false;
  DWORD error = ERROR_SUCCESS;  // the last error the call left on failure
};

class DriverDouble {
 public:
  explicit DriverDouble(int controllers = 1, const qm520emu::ControllerConfig& config = {});
  ~DriverDouble();  // undoes every Attach
  DriverDouble(const DriverDouble&) = delete;
  DriverDouble& operator=(const DriverDouble&) = delete;

  // Routes module's kernel32 imports of the four driver calls here. Returns how many of the
  // four the module imports (and now reaches the double through).
  int Attach(HMODULE module);

  int ControllerCount() const;
  qm520emu::ControllerModel& Model(int index = 0);

  // Every call on the driver's paths and handles, in order.
  std::vector<DriverCall> Calls() const;
  std::vector<DriverCall> Requests() const;  // the Request calls alone
  void ClearCalls();
  // Driver handles opened and not yet closed.
  int OpenLinks() const;
  // How often an attached module asked GetLastError.
  int LastErrorQueries() const;
  // Called on the caller's thread for each request on a driver handle, before the request
  // runs (call holds the handle, code and record), outside the double's own lock.
  void OnRequest(std::function<void(const DriverCall&)> observer);

  // The device path of a controller instance: "\\.\2qm5s-" and the instance character.
  static std::string DevicePath(int instance);

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace qm520win
