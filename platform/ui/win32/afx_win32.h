// What the Win32 backend adds to the framework's classes: its entry, its box presenter and the
// program's module.
#pragma once

#include "platform/ui/common/afx_types.h"
#include "platform/ui/core/afx_core.h"

// The framework's program entry: what WinMain of a program built on it runs.
int AfxWinMain();

// Shows the framework's boxes with MessageBoxA, owned by their window, the global box by the
// window in front (installed by the framework's entry).
void AfxInstallWin32MessageBoxPresenter();
int AfxWin32MessageBoxPresenter(const MessageBoxRequest& request);

// Places the dialog's controls and sizes its client area at their 96-DPI rectangles scaled by
// the system DPI over 96, in place of the dialog manager's font-sized ones (afx_dpi.cpp).
void AfxLayOutDialogForDpi(HWND hwnd, UINT templateId);

// The program's module, and the one its resources are loaded from: the same file.
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
