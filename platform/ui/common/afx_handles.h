// The handles the framework's classes hold: a window (HWND), a menu (HMENU), an icon (HICON,
// HCURSOR) and a device context (HDC). On Windows they are the system's own; elsewhere they are
// objects of the Qt backend, named here only by pointer.
#pragma once

#include "platform/ui/common/afx_types.h"

#ifndef _WIN32
class QWidget;
class AfxIcon;
class AfxDeviceContext;
struct AfxMenuData;
using HWND = QWidget*;
using HMENU = AfxMenuData*;
using HICON = const AfxIcon*;
using HCURSOR = const AfxIcon*;
using HDC = AfxDeviceContext*;
#endif
