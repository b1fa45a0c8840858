// The framework's shared core: module state and the one message-box route of the process.
// On Linux it is a shared library of its own so that the library and the program that loads it
// meet the same route; it has no toolkit dependency, so a console host never pulls Qt in.
#pragma once

#include <functional>
#include <string>

#ifdef _WIN32
// On Windows the core is compiled into each module (the library, the program): each has its
// own copy, and the route ends in Windows' own MessageBoxA. The styles and answers are
// <windows.h>'s.
#include <windows.h>
#define QMAFX_API
#else
#define QMAFX_API __attribute__((visibility("default")))

// Message box styles and answers, with their Windows values.
constexpr unsigned MB_OK = 0x00000000u;
constexpr unsigned MB_OKCANCEL = 0x00000001u;
constexpr unsigned MB_ABORTRETRYIGNORE = 0x00000002u;
constexpr unsigned MB_YESNOCANCEL = 0x00000003u;
constexpr unsigned MB_YESNO = 0x00000004u;
constexpr unsigned MB_RETRYCANCEL = 0x00000005u;
constexpr unsigned MB_ICONHAND = 0x00000010u;
constexpr unsigned MB_ICONERROR = MB_ICONHAND;
constexpr unsigned MB_ICONSTOP = MB_ICONHAND;
constexpr unsigned MB_ICONQUESTION = 0x00000020u;
constexpr unsigned MB_ICONEXCLAMATION = 0x00000030u;
constexpr unsigned MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr unsigned MB_ICONASTERISK = 0x00000040u;
constexpr unsigned MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr unsigned MB_ICONMASK = 0x000000F0u;
constexpr unsigned MB_TYPEMASK = 0x0000000Fu;
constexpr unsigned MB_DEFMASK = 0x00000F00u;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
#endif

// One module's framework state: what its boxes are captioned with.
struct QMAFX_API AFX_MODULE_STATE {
  explicit AFX_MODULE_STATE(std::string title) : appTitle(std::move(title)) {}
  std::string appTitle;
};

// The program file's full path, empty when the system cannot tell it.
QMAFX_API std::string AfxGetProgramPath();

// The module state current on this thread (the program's own until a module switches).
QMAFX_API AFX_MODULE_STATE* AfxGetModuleState();
// Makes state current and returns the one it replaces.
QMAFX_API AFX_MODULE_STATE* AfxSetModuleState(AFX_MODULE_STATE* state);
// The program's own module state; its title defaults to the program file's name without
// its extension.
QMAFX_API AFX_MODULE_STATE* AfxGetAppModuleState();

// Makes a module's state current for a scope and restores the previous one on every way out.
class QMAFX_API AFX_MAINTAIN_STATE {
 public:
  explicit AFX_MAINTAIN_STATE(AFX_MODULE_STATE* state) : previous_(AfxSetModuleState(state)) {}
  ~AFX_MAINTAIN_STATE() { AfxSetModuleState(previous_); }
  AFX_MAINTAIN_STATE(const AFX_MAINTAIN_STATE&) = delete;
  AFX_MAINTAIN_STATE& operator=(const AFX_MAINTAIN_STATE&) = delete;

 private:
  AFX_MODULE_STATE* previous_;
};
#define AFX_MANAGE_STATE(p) AFX_MAINTAIN_STATE afxManageState_(p)

// A box as the route sees it.
struct MessageBoxRequest {
  std::string text;
  std::string caption;
  unsigned type = MB_OK;   // buttons and icon, MB_* flags
  const void* owner = nullptr;  // the owning window, null for the global box
};
using MessageBoxHandler = std::function<int(const MessageBoxRequest&)>;

// The presenter shows boxes to a person (the Qt one, installed by a windowed program).
// Returns the handler it replaces.
QMAFX_API MessageBoxHandler AfxSetMessageBoxPresenter(MessageBoxHandler presenter);
// A hook sees every box before the presenter and answers it instead (tests).
QMAFX_API MessageBoxHandler AfxSetMessageBoxHook(MessageBoxHandler hook);

// Shows a box through the route: the hook if set, else the presenter, else the system's own
// box. On Windows that is MessageBoxA, owned by the thread's active window; elsewhere one
// stderr line "<caption>: <text>" answered with the box's first button (IDOK, or IDYES).
QMAFX_API int AfxShowMessageBox(const MessageBoxRequest& request);

// The framework's global box: the current module's title as caption, and the warning icon
// when the type names none.
QMAFX_API int AfxMessageBox(const char* text, unsigned type = MB_OK, unsigned helpId = 0);
