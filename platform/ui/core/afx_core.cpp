#include "platform/ui/core/afx_core.h"

#ifndef _WIN32
#include <unistd.h>
#include <pthread.h>
#endif

#include <cstdio>
#include <mutex>
#include <string>

#include "platform/paths/utf8_paths.h"

#ifdef _WIN32
std::string AfxGetProgramPath() { return qmpaths::OwnProgramPath(MAX_PATH).value_or(std::string()); }
#else
std::string AfxGetProgramPath() {
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return {};
  return std::string(path, static_cast<std::size_t>(length));
}
#endif

namespace {

#ifdef _WIN32
constexpr char kPathSeparators[] = "\\/";
#else
constexpr char kPathSeparators[] = "/";
#endif

std::string ProgramTitle() {
  std::string name = AfxGetProgramPath();
  if (name.empty()) return "Application";
  if (const auto slash = name.find_last_of(kPathSeparators); slash != std::string::npos) {
    name.erase(0, slash + 1);
  }
  // Only the last extension goes: "tool.v2.bin" becomes "tool.v2". A leading dot is kept, so
  // ".tool" does not end up empty.
  if (const auto dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

std::mutex g_routeMutex;
MessageBoxHandler g_presenter;
MessageBoxHandler g_hook;

#ifndef _WIN32
// Held for a moment only, but a child forked in that moment by another thread would never get
// it back.
const bool g_routeForkSafe = [] {
  pthread_atfork([] { g_routeMutex.lock(); }, [] { g_routeMutex.unlock(); }, [] { g_routeMutex.unlock(); });
  return true;
}();
#endif

thread_local AFX_MODULE_STATE* t_current = nullptr;

#ifdef _WIN32
// The system's box, as the framework shows its global one: owned by the thread's active window.
int SystemMessageBox(const MessageBoxRequest& request) {
  // The texts are UTF-8 (a path may be in any script); MessageBoxA shows the code page's.
  return MessageBoxA(GetActiveWindow(), qmpaths::AnsiFromUtf8(request.text).c_str(),
                     qmpaths::AnsiFromUtf8(request.caption).c_str(), request.type);
}
#else
int FirstButton(unsigned type) {
  switch (type & MB_TYPEMASK) {
    case MB_YESNO: return IDYES;
    default: return IDOK;
  }
}

// No system box here: one line on stderr, answered with the first button.
int SystemMessageBox(const MessageBoxRequest& request) {
  std::fprintf(stderr, "%s: %s\n", request.caption.c_str(), request.text.c_str());
  std::fflush(stderr);
  return FirstButton(request.type);
}
#endif

}  // namespace

AFX_MODULE_STATE* AfxGetAppModuleState() {
  static AFX_MODULE_STATE appState(ProgramTitle());
  return &appState;
}

AFX_MODULE_STATE* AfxGetModuleState() { return t_current ? t_current : AfxGetAppModuleState(); }

AFX_MODULE_STATE* AfxSetModuleState(AFX_MODULE_STATE* state) {
  AFX_MODULE_STATE* previous = t_current;
  t_current = state;
  // May be null, meaning no state was set; passing that null back restores the fallback to the
  // program's state.
  return previous;
}

MessageBoxHandler AfxSetMessageBoxPresenter(MessageBoxHandler presenter) {
  std::lock_guard lock(g_routeMutex);
  std::swap(g_presenter, presenter);
  return presenter;
}

MessageBoxHandler AfxSetMessageBoxHook(MessageBoxHandler hook) {
  std::lock_guard lock(g_routeMutex);
  std::swap(g_hook, hook);
  return hook;
}

int AfxShowMessageBox(const MessageBoxRequest& request) {
  MessageBoxHandler handler;
  {
    std::lock_guard lock(g_routeMutex);
    // Copied under the lock but called after its release, so a handler can show another box or
    // replace handlers without deadlocking.
    handler = g_hook ? g_hook : g_presenter;
  }
  if (handler) return handler(request);
  return SystemMessageBox(request);
}

int AfxMessageBox(const char* text, unsigned type, unsigned /*helpId*/) {
  if ((type & MB_ICONMASK) == 0) type |= MB_ICONEXCLAMATION;
  return AfxShowMessageBox({text ? text : "", AfxGetModuleState()->appTitle, type, nullptr});
}
