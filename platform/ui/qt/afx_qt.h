// What the Qt backend adds to the framework's classes: its entry, its box presenter, the
// dispatch of messages through the event loop, and the widgets behind the windows.
#pragma once

#include "platform/ui/common/afx_wnd.h"

// The framework's program entry: what main() of a program built on it runs.
int AfxWinMain(int argc, char* argv[]);

// Shows boxes through Qt message boxes (installed by the framework's main).
void AfxInstallQtMessageBoxPresenter();
int AfxQtMessageBoxPresenter(const MessageBoxRequest& request);

// Calls a window's procedure from the event loop: a file error thrown out of a handler ends
// the command there and is reported in a stop box, as the framework's default handler does.
LRESULT AfxCallWndProc(CWnd* wnd, UINT message, WPARAM wParam, LPARAM lParam);

// Ends every running modal loop, as a WM_QUIT arriving in the thread's queue does.
void AfxPostQuitMessage(int exitCode);

// The widget a window's controls live in: for a dialog, its client area below the menu bar.
QWidget* AfxClientWidget(const CWnd& wnd);
QWidget* AfxClientWidget(QWidget* window);
