// Internal: what each backend gives the framework's shared code (platform/ui/<backend>/).
#pragma once

#include "platform/ui/common/afx_handles.h"

class CDialog;

// Called when a window first gets an object, bound or temporary, so that the backend can
// forget the object when the window goes (AfxForgetWindows).
void AfxBackendWatchWindow(HWND hwnd);

// The dialogs running a modal loop on this thread, the innermost last.
void AfxPushModalDialog(CDialog* dialog);
void AfxPopModalDialog(CDialog* dialog);
