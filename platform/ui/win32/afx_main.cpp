// The entry point of a program built on the framework: the program itself defines its
// application object and InitInstance.
#include "platform/ui/win32/afx_win32.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return AfxWinMain(); }
