// Internal: the seam between the framework's shared code and its backends (platform/ui/qt,
// platform/ui/win32).
#pragma once

#include <functional>

#include "platform/ui/common/afx_handles.h"

class CDialog;

// Each backend gives this one. Called when a window first gets an object, bound or temporary, so that the backend can
// forget the object when the window goes (AfxForgetWindows).
void AfxBackendWatchWindow(HWND hwnd);
// Destroys a menu, with its drop-downs.
void AfxBackendDestroyMenu(HMENU menu);

// The shared code gives these. Forgets the objects of the windows for which gone answers true: their handles become null
// and the temporary ones are deleted. The backends call it as windows are destroyed.
void AfxForgetWindows(const std::function<bool(HWND)>& gone);

// The dialogs running a modal loop on this thread, the innermost last.
void AfxPushModalDialog(CDialog* dialog);
void AfxPopModalDialog(CDialog* dialog);
