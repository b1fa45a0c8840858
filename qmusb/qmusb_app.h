// The library's application object: it holds the library's framework module state, whose
// title captions the library's message boxes. It lives from load to unload.
#pragma once

#include "platform/ui/core/afx_core.h"

class CQmUSBApp {
 public:
  CQmUSBApp();
  CQmUSBApp(const CQmUSBApp&) = delete;
  CQmUSBApp& operator=(const CQmUSBApp&) = delete;

  AFX_MODULE_STATE* ModuleState() { return &m_moduleState; }

 private:
  AFX_MODULE_STATE m_moduleState;
};

extern CQmUSBApp theApp;

// The library's own module state, made current by every export.
AFX_MODULE_STATE* AfxGetStaticModuleState();
