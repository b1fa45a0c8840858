// The shipped qmUSB.dll, loaded from the test program's own folder as a host program loads it,
// with its ten exports bound by name. Unloaded (its state gone) when the object goes.
#pragma once

#include <windows.h>

#include <string>

#include "qmusb/qmusb.h"

namespace qm520win {

struct QmUsbExports {
  decltype(&::qmEcho) qmEcho = nullptr;
  decltype(&::qmQuery) qmQuery = nullptr;
  decltype(&::qmReset) qmReset = nullptr;
  decltype(&::qmZero) qmZero = nullptr;
  decltype(&::qmStepDn) qmStepDn = nullptr;
  decltype(&::qmStepUp) qmStepUp = nullptr;
  decltype(&::qmGoto) qmGoto = nullptr;
  decltype(&::qmWrEeprom) qmWrEeprom = nullptr;
  decltype(&::qmRdEeprom) qmRdEeprom = nullptr;
  decltype(&::qmDevice) qmDevice = nullptr;
};

// The folder of the running program, with its trailing backslash.
std::string ProgramFolder();

class QmUsbModule {
 public:
  QmUsbModule();  // loads ProgramFolder() + "qmUSB.dll"
  ~QmUsbModule();
  QmUsbModule(const QmUsbModule&) = delete;
  QmUsbModule& operator=(const QmUsbModule&) = delete;

  HMODULE Handle() const { return module_; }
  std::string Path() const { return path_; }
  const QmUsbExports& Exports() const { return exports_; }
  // Every export was found by name.
  bool Complete() const;

 private:
  std::string path_;
  HMODULE module_ = nullptr;
  QmUsbExports exports_;
};

}  // namespace qm520win
