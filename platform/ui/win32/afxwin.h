// The framework over the Win32 API, as the system's dialogs use it: the application object,
// dialogs built from templates, controls, menus, message boxes and painting.
#pragma once

#include "platform/ui/common/afx_msgmap.h"
#include "platform/ui/common/afx_resources.h"
#include "platform/ui/common/afx_types.h"
#include "platform/ui/core/afx_core.h"
#include "platform/ui/core/afx_exception.h"
#include "platform/ui/win32/afx_app.h"
#include "platform/ui/win32/afx_controls.h"
#include "platform/ui/win32/afx_dialog.h"
#include "platform/ui/win32/afx_menu.h"
#include "platform/ui/win32/afx_paint.h"
#include "platform/ui/win32/afx_wnd.h"
