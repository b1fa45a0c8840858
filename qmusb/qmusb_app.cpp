/*
 * Defines the library's one application object and hands out its module state.
 */
#include "qmusb/qmusb_app.h"

CQmUSBApp::CQmUSBApp() : m_moduleState("qmUSB") {}

CQmUSBApp theApp;

AFX_MODULE_STATE* AfxGetStaticModuleState() { return theApp.ModuleState(); }
