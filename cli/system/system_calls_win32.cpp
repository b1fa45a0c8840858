// qm520 on Windows: the console, the temporary folder, the library's message boxes, the
// controllers' links (always open to the user) and Ctrl-C during an update.
#include <windows.h>
#include <shellapi.h>
#include <stdlib.h>

#include <cstdio>
#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

#include "cli/system/interrupt_notice.h"
#include "cli/system/node_access.h"
#include "cli/system/system_calls.h"
#include "platform/paths/utf8_paths.h"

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

std::vector<std::string> ProgramArguments(int, char**) {
  std::vector<std::string> arguments;
  int count = 0;
  if (wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
    for (int i = 1; i < count; ++i) arguments.push_back(qmpaths::Utf8FromWide(wide[i]));
    LocalFree(wide);
  }
  return arguments;
}

namespace {

// A console's stream: the UTF-8 text goes out as UTF-16 through WriteConsoleW, which shows it
// whatever the console's code page (the C runtime would write the bytes in the code page's
// reading, and Wine's converts them from the ANSI code page). A sequence cut by a flush waits
// for its last bytes.
class ConsoleStreamBuf : public std::streambuf {
 public:
  explicit ConsoleStreamBuf(HANDLE console) : console_(console) {}

 protected:
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) pending_ += static_cast<char>(c);
    if (c == '\n' || pending_.size() >= 4096) WritePending();
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    pending_.append(text, static_cast<std::size_t>(count));
    if (pending_.size() >= 4096 || pending_.find('\n') != std::string::npos) WritePending();
    return count;
  }
  int sync() override {
    WritePending();
    return 0;
  }

 private:
  void WritePending() {
    // The end of the last whole sequence: a lead byte at the end whose continuation is missing
    // stays for the next write.
    std::size_t whole = pending_.size();
    for (std::size_t back = 1; back <= 3 && back <= pending_.size(); ++back) {
      const auto byte = static_cast<unsigned char>(pending_[pending_.size() - back]);
      if ((byte & 0xC0) == 0x80) continue;  // a continuation byte
      const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
      if (length > back) whole = pending_.size() - back;
      break;
    }
    const std::wstring wide = qmpaths::WideFromUtf8(pending_.substr(0, whole));
    DWORD written = 0;
    if (!wide.empty()) WriteConsoleW(console_, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    pending_.erase(0, whole);
  }

  HANDLE console_;
  std::string pending_;
};

void WriteToConsoleAsUtf16(std::ostream& stream, DWORD standardHandle) {
  HANDLE handle = GetStdHandle(standardHandle);
  DWORD mode = 0;
  if (!GetConsoleMode(handle, &mode)) return;  // a file or a pipe: the UTF-8 bytes as they are
  stream.flush();
  // Never freed: the streams are flushed at the program's very end, after every other object.
  stream.rdbuf(new ConsoleStreamBuf(handle));
}

}  // namespace

void PrepareOutput() {
  WriteToConsoleAsUtf16(std::cout, STD_OUTPUT_HANDLE);
  WriteToConsoleAsUtf16(std::cerr, STD_ERROR_HANDLE);
}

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

const char* DefaultFilesDescription() {
  return "Default files: Vend_Ax.hex and QM520I2.iic beside qm520.exe, in\nthe folder it was installed in.";
}

const char* NoAccessExitDescription() {
  return "not given on Windows, where every user may open an attached controller (on Linux: no access to its "
         "device node)";
}

// Windows has no arrival events for the watch: it always lists the controllers afresh.
const char* NoHotplugNote() { return nullptr; }

// The C runtime's environment, which the library's getenv reads (both use msvcrt.dll).
void SetEnvironment(const char* name, const std::string& value) { _putenv_s(name, value.c_str()); }

// The folder's path is UTF-8 (GetTempPathW, CreateDirectoryW): the ANSI calls would give '?'
// for each character of a user's name outside the code page, a folder that is not there.
bool CreatePrivateFolder(std::string& path, std::string& error) {
  wchar_t wideBase[MAX_PATH + 1] = L"";
  const DWORD length = GetTempPathW(MAX_PATH + 1, wideBase);
  if (length == 0 || length > MAX_PATH) {
    error = "cannot find the temporary folder: error " + std::to_string(GetLastError());
    return false;
  }
  const std::string base = qmpaths::Utf8FromWide(std::wstring_view(wideBase, length));
  // Room for the folder's name and the longest file name put in it.
  constexpr std::size_t kNameRoom = sizeof "qm520-update-4294967295-4294967295\\QM520I2.iic";
  if (qmpaths::WideFromUtf8(base).size() + kNameRoom > qmpaths::kLongestPath) {
    error = "cannot create a temporary folder in " + base + ": " + qmpaths::PathTooLongMessage(base) +
            " (set TEMP to a shorter folder)";
    return false;
  }
  // A name no other process has: the process id and a counter, retried while taken.
  DWORD lastError = 0;
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    char name[64];
    std::snprintf(name, sizeof name, "qm520-update-%lu-%lu", GetCurrentProcessId(),
                  static_cast<unsigned long>(GetTickCount() + attempt));
    const std::string candidate = base + name;
    if (CreateDirectoryW(qmpaths::WideFromUtf8(candidate).c_str(), nullptr)) {
      path = candidate;
      return true;
    }
    lastError = GetLastError();
    if (lastError != ERROR_ALREADY_EXISTS) break;
  }
  error = "cannot create a temporary folder in " + base + ": error " + std::to_string(lastError);
  return false;
}

namespace {

SystemBoxCatcher* g_catcher = nullptr;
std::function<void(const MessageBoxRequest&)>* g_onBox = nullptr;
HHOOK g_hook = nullptr;

// As UTF-8, as everything qm520 writes.
std::string TextOf(HWND window) {
  wchar_t text[1024] = L"";
  const int length = GetWindowTextW(window, text, 1024);
  return qmpaths::Utf8FromWide(std::wstring_view(text, length > 0 ? static_cast<std::size_t>(length) : 0));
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
