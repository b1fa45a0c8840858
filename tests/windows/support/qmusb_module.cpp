/*
 * Loads the DLL that lies beside the running program, binds its exports in the constructor and
 * releases it in the destructor. A failed load or a missing export throws nothing and just leaves
 * a null pointer, so Complete has to be asked before an export is called.
 */
#include "tests/windows/support/qmusb_module.h"

namespace qm520win {
namespace {

// Takes the function type from the field it fills.
template <typename Function>
void Bind(HMODULE module, const char* name, Function& function) {
  function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

std::string ProgramFolder() {
  char path[MAX_PATH] = "";
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  // A length equal to the buffer size means the path was cut; it is dropped, and the folder comes
  // back empty.
  std::string folder(path, length < sizeof path ? length : 0);
  const auto slash = folder.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
}

QmUsbModule::QmUsbModule() : path_(ProgramFolder() + "qmUSB.dll") {
  module_ = LoadLibraryA(path_.c_str());
  if (module_ == nullptr) return;
  Bind(module_, "qmEcho", exports_.qmEcho);
  Bind(module_, "qmQuery", exports_.qmQuery);
  Bind(module_, "qmReset", exports_.qmReset);
  Bind(module_, "qmZero", exports_.qmZero);
  Bind(module_, "qmStepDn", exports_.qmStepDn);
  Bind(module_, "qmStepUp", exports_.qmStepUp);
  Bind(module_, "qmGoto", exports_.qmGoto);
  Bind(module_, "qmWrEeprom", exports_.qmWrEeprom);
  Bind(module_, "qmRdEeprom", exports_.qmRdEeprom);
  Bind(module_, "qmDevice", exports_.qmDevice);
}

QmUsbModule::~QmUsbModule() {
  if (module_ != nullptr) FreeLibrary(module_);
}

bool QmUsbModule::Complete() const {
  return module_ != nullptr && exports_.qmEcho && exports_.qmQuery && exports_.qmReset && exports_.qmZero &&
         exports_.qmStepDn && exports_.qmStepUp && exports_.qmGoto && exports_.qmWrEeprom &&
         exports_.qmRdEeprom && exports_.qmDevice;
}

}  // namespace qm520win
