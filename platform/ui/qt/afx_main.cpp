// The entry point of a program built on the framework: the program itself defines its
// application object and InitInstance.
#include "platform/ui/qt/afx_qt.h"

int main(int argc, char* argv[]) { return AfxWinMain(argc, argv); }
