// The Qt backend's handles: an icon, a cursor and a device context are objects of this
// backend; everything else is the framework's common types.
#pragma once

#include "platform/ui/common/afx_types.h"

class AfxIcon;
class AfxDeviceContext;
using HICON = const AfxIcon*;
using HCURSOR = const AfxIcon*;
using HDC = AfxDeviceContext*;
