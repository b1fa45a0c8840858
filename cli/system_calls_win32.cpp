// qm520 on Windows: the console, the temporary folder, the library's message boxes, the
// controllers' links (always open to the user) and Ctrl-C during an update.
#include <windows.h>
#include <stdlib.h>

#include <cstdio>
#include <string>

#include "cli/interrupt_notice.h"
#include "cli/node_access.h"
#include "cli/system_calls.h"

namespace qm520cli {

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

namespace {

// Whether the console carries out "ESC[K" rather than showing it: written at the cursor, it
// moves the cursor only when it is shown as text, which is then taken away again. A console
// may take the mode and still show the sequence (Wine's does).
bool ConsoleCarriesOutEscapes(HANDLE console) {
  CONSOLE_SCREEN_BUFFER_INFO before{}, after{};
  if (!GetConsoleScreenBufferInfo(console, &before)) return false;
  DWORD written = 0;
  if (!WriteConsoleA(console, "\033[K", 3, &written, nullptr)) return false;
  if (!GetConsoleScreenBufferInfo(console, &after)) return false;
  if (after.dwCursorPosition.X == before.dwCursorPosition.X && after.dwCursorPosition.Y == before.dwCursorPosition.Y) {
    return true;
  }
  FillConsoleOutputCharacterA(console, ' ', written, before.dwCursorPosition, &written);
  SetConsoleCursorPosition(console, before.dwCursorPosition);
  return false;
}

}  // namespace

bool StderrIsTerminal() {
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (!GetConsoleMode(err, &mode)) return false;  // a file or a pipe
  // The progress line is redrawn with "\r ESC[K", which the console carries out with virtual
  // terminal processing (Windows 10 and later). Any other console gets the progress as whole
  // lines, as a file does.
  if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) == 0 &&
      !SetConsoleMode(err, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
    return false;
  }
  return ConsoleCarriesOutEscapes(err);
}

const char* NoControllerAdvice() {
  return "check its USB cable and its power, and that the controller's driver is installed (README-Windows.txt)";
}

const char* HowWaitLooks() { return "it lists the controllers four times a second"; }

const char* UsbTimeoutDescription() {
  return "Milliseconds each WinUSB transfer may take (1 to 600000, default 3000); the chip\n"
         "maker's driver's requests take as long as the driver lets them";
}

// Windows has no arrival events for the watch: it always lists the controllers afresh.
const char* NoHotplugNote() { return nullptr; }

// The C runtime's environment, which the library's getenv reads (both use msvcrt.dll).
void SetEnvironment(const char* name, const std::string& value) { _putenv_s(name, value.c_str()); }

bool CreatePrivateFolder(std::string& path, std::string& error) {
  char base[MAX_PATH + 1] = "";
  const DWORD length = GetTempPathA(sizeof base, base);
  if (length == 0 || length > MAX_PATH) {
    error = "cannot find the temporary folder: error " + std::to_string(GetLastError());
    return false;
  }
  // A name no other process has: the process id and a counter, retried while taken.
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    char name[64];
    std::snprintf(name, sizeof name, "qm520-update-%lu-%lu", GetCurrentProcessId(),
                  static_cast<unsigned long>(GetTickCount() + attempt));
    const std::string candidate = std::string(base) + name;
    if (CreateDirectoryA(candidate.c_str(), nullptr)) {
      path = candidate;
      return true;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  error = std::string("cannot create a temporary folder in ") + base + ": error " + std::to_string(GetLastError());
  return false;
}

namespace {

SystemBoxCatcher* g_catcher = nullptr;
std::function<void(const MessageBoxRequest&)>* g_onBox = nullptr;
HHOOK g_hook = nullptr;

std::string TextOf(HWND window) {
  char text[1024] = "";
  const int length = GetWindowTextA(window, text, sizeof text);
  return std::string(text, length > 0 ? static_cast<std::size_t>(length) : 0);
}

// A message box of this thread comes to the front: its text is taken and OK pressed, which its
// modal loop carries out as soon as the hook returns.
LRESULT CALLBACK OnCbt(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_ACTIVATE && g_onBox != nullptr) {
    HWND box = reinterpret_cast<HWND>(wParam);
    char className[16] = "";
    GetClassNameA(box, className, sizeof className);
    HWND text = GetDlgItem(box, 0xFFFF);  // the static that holds a message box's text
    if (std::string(className) == "#32770" && text != nullptr) {
      (*g_onBox)({TextOf(text), TextOf(box), MB_OK, nullptr});
      PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    }
  }
  return CallNextHookEx(g_hook, code, wParam, lParam);
}

}  // namespace

SystemBoxCatcher::SystemBoxCatcher(std::function<void(const MessageBoxRequest&)> onBox) : onBox_(std::move(onBox)) {
  if (g_catcher != nullptr) return;  // the outer one keeps catching
  g_catcher = this;
  g_onBox = &onBox_;
  g_hook = SetWindowsHookExA(WH_CBT, OnCbt, nullptr, GetCurrentThreadId());
  hook_ = g_hook;
}

SystemBoxCatcher::~SystemBoxCatcher() {
  if (g_catcher != this) return;
  if (hook_) UnhookWindowsHookEx(static_cast<HHOOK>(hook_));
  g_hook = nullptr;
  g_onBox = nullptr;
  g_catcher = nullptr;
}

// A link that is there can be opened by every user: the library finds out.
bool SystemNodeAccess(const std::string&) { return true; }

namespace {

const std::string* g_notice = nullptr;

// Ctrl-C, Ctrl-Break or the console closing: the notice, then the end that Ctrl-C gives.
BOOL WINAPI WriteNoticeAndEnd(DWORD) {
  if (const std::string* text = g_notice) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text->data(), static_cast<DWORD>(text->size()), &written, nullptr);
  }
  ExitProcess(STATUS_CONTROL_C_EXIT);
}

}  // namespace

InterruptNotice::InterruptNotice(std::string text) : text_(std::move(text)) {
  g_notice = &text_;
  SetConsoleCtrlHandler(WriteNoticeAndEnd, TRUE);
}

InterruptNotice::~InterruptNotice() {
  SetConsoleCtrlHandler(WriteNoticeAndEnd, FALSE);
  g_notice = nullptr;
}

}  // namespace qm520cli
