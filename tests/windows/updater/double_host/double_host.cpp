// A qmUSB.dll that puts the driver double under a shipped program (Qm520FirmwareUpdate.exe,
// qm520.exe), which is started unchanged from a folder where this file stands in for the
// library: as the program loads, the double takes the program's kernel32 imports of the driver
// calls; the program's calls of the ten exports go on to the shipped library, copied beside it
// as qmusb_shipped.dll, whose driver calls the same double serves. When the program ends, every
// driver call, the calls made inside qmQuery and the controller's EEPROM are written to the
// file named by QM520_DOUBLE_LOG (see double_log.h).
//
// QM520_DOUBLE_CONTROLLERS gives the number of controllers behind the driver's links (1 by
// default); QM520_DOUBLE_WINUSB the number bound to WinUSB by our INF (0 by default), served by
// the WinUSB double (SetupAPI, WinUSB and CreateFileW of the program and the library) on top of
// the driver double. QM520_DOUBLE_PLUG_AT=N leaves the WinUSB controllers unplugged until the
// N-th request for the device list (each listing of the controllers makes two).
// QM520_DOUBLE_FAULT arms a fault on the first controller as the program starts: "mismatch:A"
// makes the EEPROM read back wrong at address A, "unplug:K" takes the controller away after K
// transfers (the updater's start-up qmQuery makes two).
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "qmusb/qmusb.h"
#include "tests/windows/support/driver_double.h"
#include "tests/windows/support/winusb_double.h"
#include "tests/windows/updater/double_host/double_log.h"

namespace {

qm520win::DriverDouble* g_double = nullptr;
qm520win::WinUsbDouble* g_winusb = nullptr;  // null without WinUSB controllers
qm520win::DoubleLog* g_log = nullptr;

std::string Environment(const char* name) {
  char value[512] = "";
  const DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
  return length > 0 && length < sizeof value ? std::string(value, length) : std::string();
}

std::string OwnFolder() {
  HMODULE self = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&OwnFolder), &self);
  char path[MAX_PATH] = "";
  const DWORD length = GetModuleFileNameA(self, path, sizeof path);
  const std::string file(path, length);
  return file.substr(0, file.find_last_of("\\/") + 1);
}

void ArmFault() {
  const std::string fault = Environment("QM520_DOUBLE_FAULT");
  const std::size_t colon = fault.find(':');
  if (colon == std::string::npos || g_double->ControllerCount() == 0) return;
  const unsigned long value = std::strtoul(fault.c_str() + colon + 1, nullptr, 0);
  qm520emu::ControllerModel& model = g_double->Model();
  if (fault.compare(0, colon, "mismatch") == 0) model.CorruptEepromReadAt(static_cast<std::uint16_t>(value));
  if (fault.compare(0, colon, "unplug") == 0) model.UnplugAfter(value);
}

// The shipped library, loaded at the first call and served by the double.
HMODULE Shipped() {
  static HMODULE shipped = [] {
    HMODULE module = LoadLibraryA((OwnFolder() + "qmusb_shipped.dll").c_str());
    if (module != nullptr) g_double->Attach(module);
    if (module != nullptr && g_winusb != nullptr) g_winusb->Attach(module);
    return module;
  }();
  return shipped;
}

template <typename Function>
Function ShippedExport(const char* name) {
  HMODULE shipped = Shipped();
  return shipped ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(shipped, name))) : nullptr;
}

template <typename Function, typename... Args>
int16_t Forward(const char* name, Args... args) {
  const auto function = ShippedExport<Function>(name);
  return function ? function(args...) : static_cast<int16_t>(QMUSB_FAILED);
}

}  // namespace

extern "C" {

int16_t QMUSB_CALL qmQuery(int16_t info[8]) {
  const std::size_t first = g_double->Calls().size();
  const int16_t result = Forward<decltype(&::qmQuery)>("qmQuery", info);
  g_log->AddQuery(first, g_double->Calls().size());
  return result;
}

int16_t QMUSB_CALL qmEcho(int16_t value, int16_t* echo) { return Forward<decltype(&::qmEcho)>("qmEcho", value, echo); }
int16_t QMUSB_CALL qmReset(void) { return Forward<decltype(&::qmReset)>("qmReset"); }
int16_t QMUSB_CALL qmZero(void) { return Forward<decltype(&::qmZero)>("qmZero"); }
int16_t QMUSB_CALL qmStepDn(void) { return Forward<decltype(&::qmStepDn)>("qmStepDn"); }
int16_t QMUSB_CALL qmStepUp(void) { return Forward<decltype(&::qmStepUp)>("qmStepUp"); }
int16_t QMUSB_CALL qmGoto(int16_t position) { return Forward<decltype(&::qmGoto)>("qmGoto", position); }
int16_t QMUSB_CALL qmWrEeprom(const int16_t values[8]) { return Forward<decltype(&::qmWrEeprom)>("qmWrEeprom", values); }
int16_t QMUSB_CALL qmRdEeprom(int16_t values[8]) { return Forward<decltype(&::qmRdEeprom)>("qmRdEeprom", values); }
int16_t QMUSB_CALL qmDevice(int16_t instance) { return Forward<decltype(&::qmDevice)>("qmDevice", instance); }

}  // extern "C"

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    // Lives until the process ends: the program's imports point here to the last moment.
    const std::string controllers = Environment("QM520_DOUBLE_CONTROLLERS");
    g_double = new qm520win::DriverDouble(controllers.empty() ? 1 : std::atoi(controllers.c_str()));
    for (int i = 0; i < g_double->ControllerCount(); ++i) {
      g_double->Model(i).SetEeprom(std::vector<std::uint8_t>(256, 0xFF));
    }
    g_double->Attach(GetModuleHandleA(nullptr));
    const int bound = std::atoi(Environment("QM520_DOUBLE_WINUSB").c_str());
    if (bound > 0) {
      // Attached second, so that the paths and handles that are not its own go on to the driver
      // double.
      g_winusb = new qm520win::WinUsbDouble(std::vector<qm520win::Binding>(bound, qm520win::Binding::OurInf));
      for (int i = 0; i < bound; ++i) g_winusb->Model(i).SetEeprom(std::vector<std::uint8_t>(256, 0xFF));
      g_winusb->Attach(GetModuleHandleA(nullptr));
      const int plugAt = std::atoi(Environment("QM520_DOUBLE_PLUG_AT").c_str());
      if (plugAt > 0) {
        for (int i = 0; i < bound; ++i) g_winusb->Model(i).Unplug();
        g_winusb->OnListing([plugAt, bound](int listing) {
          if (listing != plugAt) return;
          for (int i = 0; i < bound; ++i) g_winusb->Model(i).Replug();
        });
      }
    }
    g_log = new qm520win::DoubleLog;
    ArmFault();
  } else if (reason == DLL_PROCESS_DETACH && g_double != nullptr) {
    g_log->Write(Environment("QM520_DOUBLE_LOG"), *g_double, g_winusb);
  }
  return TRUE;
}
