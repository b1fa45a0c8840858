// A qmUSB.dll that puts the driver double under the shipped Qm520FirmwareUpdate.exe, which is
// started unchanged from a folder where this file stands in for the library: as the program
// loads, the double takes the program's kernel32 imports of the driver calls; the program's
// qmQuery (ordinal 2) goes on to the shipped library, copied beside it as qmusb_shipped.dll,
// whose driver calls the same double serves. When the program ends, every driver call, the
// calls made inside qmQuery and the controller's EEPROM are written to the file named by
// QM520_DOUBLE_LOG (see double_log.h).
//
// QM520_DOUBLE_FAULT arms a fault once the first qmQuery has returned: "mismatch:A" makes the
// EEPROM read back wrong at address A, "unplug:K" takes the controller away after K more
// transfers.
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "qmusb/qmusb.h"
#include "tests/windows/support/driver_double.h"
#include "tests/windows/updater/double_host/double_log.h"

namespace {

qm520win::DriverDouble* g_double = nullptr;
qm520win::DoubleLog* g_log = nullptr;
decltype(&::qmQuery) g_shippedQuery = nullptr;
bool g_faultArmed = false;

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
  if (colon == std::string::npos) return;
  const unsigned long value = std::strtoul(fault.c_str() + colon + 1, nullptr, 0);
  qm520emu::ControllerModel& model = g_double->Model();
  if (fault.compare(0, colon, "mismatch") == 0) model.CorruptEepromReadAt(static_cast<std::uint16_t>(value));
  if (fault.compare(0, colon, "unplug") == 0) model.UnplugAfter(value);
}

}  // namespace

extern "C" int16_t QMUSB_CALL qmQuery(int16_t info[8]) {
  if (g_shippedQuery == nullptr) {
    HMODULE shipped = LoadLibraryA((OwnFolder() + "qmusb_shipped.dll").c_str());
    if (shipped == nullptr) return QMUSB_FAILED;
    g_double->Attach(shipped);
    g_shippedQuery = reinterpret_cast<decltype(&::qmQuery)>(reinterpret_cast<void*>(GetProcAddress(shipped, "qmQuery")));
    if (g_shippedQuery == nullptr) return QMUSB_FAILED;
  }
  const std::size_t first = g_double->Calls().size();
  const int16_t result = g_shippedQuery(info);
  g_log->AddQuery(first, g_double->Calls().size());
  if (!g_faultArmed) {
    g_faultArmed = true;
    ArmFault();
  }
  return result;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    // Lives until the process ends: the program's imports point here to the last moment.
    g_double = new qm520win::DriverDouble(1);
    g_double->Model().SetEeprom(std::vector<std::uint8_t>(256, 0xFF));
    g_double->Attach(GetModuleHandleA(nullptr));
    g_log = new qm520win::DoubleLog;
  } else if (reason == DLL_PROCESS_DETACH && g_double != nullptr) {
    g_log->Write(Environment("QM520_DOUBLE_LOG"), *g_double);
  }
  return TRUE;
}
