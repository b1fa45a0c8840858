// The framework as the system's dialogs use it: the application object, dialogs built from
// templates, controls, menus, message boxes and painting. The backend is the Win32 API on
// Windows and Qt 6 Widgets elsewhere; both share the resources, message tables and types in
// platform/ui/common.
#pragma once

#ifdef _WIN32
#include "platform/ui/win32/afxwin.h"
#else
#include "platform/ui/qt/afxwin.h"
#endif
