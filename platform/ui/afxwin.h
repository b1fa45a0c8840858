// The framework as the system's dialogs use it: the application object, dialogs built from
// templates, controls, menus, message boxes and painting. The classes are declared once, in
// platform/ui/common; the backend behind them is the Win32 API on Windows and Qt 6 Widgets
// elsewhere (platform/ui/win32, platform/ui/qt).
#pragma once

#include "platform/ui/common/afx_app.h"
#include "platform/ui/common/afx_controls.h"
#include "platform/ui/common/afx_dialog.h"
#include "platform/ui/common/afx_menu.h"
#include "platform/ui/common/afx_msgmap.h"
#include "platform/ui/common/afx_paint.h"
#include "platform/ui/common/afx_resources.h"
#include "platform/ui/common/afx_types.h"
#include "platform/ui/common/afx_wnd.h"
#include "platform/ui/core/afx_core.h"
#include "platform/ui/core/afx_exception.h"
