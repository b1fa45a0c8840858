// The framework stand-in over Qt 6 Widgets, as the system's dialogs use it: the application
// object, dialogs built from templates, controls, menus, message boxes and painting.
#pragma once

#include "platform/ui/common/afx_msgmap.h"
#include "platform/ui/common/afx_resources.h"
#include "platform/ui/common/afx_versioninfo.h"
#include "platform/ui/core/afx_core.h"
#include "platform/ui/core/afx_exception.h"
#include "platform/ui/qt/afx_app.h"
#include "platform/ui/qt/afx_controls.h"
#include "platform/ui/qt/afx_defs.h"
#include "platform/ui/qt/afx_dialog.h"
#include "platform/ui/qt/afx_menu.h"
#include "platform/ui/qt/afx_paint.h"
#include "platform/ui/qt/afx_wnd.h"
