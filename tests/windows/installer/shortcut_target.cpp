// Reads a shortcut (.lnk) as Explorer does, through IShellLinkW, and compares its target with
// the expected path (case-insensitively, as Windows compares paths). Prints the target in UTF-8
// and exits 0 when they agree, 1 when not, 2 when the shortcut cannot be read.
// Usage: shortcut_target.exe LNK EXPECTED_TARGET
#include <windows.h>
#include <objbase.h>
#include <objidl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>
#include <string>

namespace {

std::string Utf8(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(size > 0 ? size - 1 : 0, '\0');
  if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], size, nullptr, nullptr);
  return out;
}

// The target path, or "" when the shortcut cannot be loaded.
std::wstring ShortcutTarget(const wchar_t* lnk) {
  std::wstring target;
  IShellLinkW* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&link)))) {
    return target;
  }
  IPersistFile* file = nullptr;
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    if (SUCCEEDED(file->Load(lnk, STGM_READ))) {
      // The item list first, as Explorer resolves a shortcut (Wine keeps the other copy of the
      // path, the link information's, in the ANSI code page only).
      PIDLIST_ABSOLUTE items = nullptr;
      wchar_t path[MAX_PATH] = {};
      if (SUCCEEDED(link->GetIDList(&items)) && items) {
        if (SHGetPathFromIDListW(items, path)) target = path;
        CoTaskMemFree(items);
      }
      if (target.empty() && SUCCEEDED(link->GetPath(path, MAX_PATH, nullptr, SLGP_RAWPATH))) target = path;
    }
    file->Release();
  }
  link->Release();
  return target;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || argc != 3) {
    std::printf("usage: shortcut_target LNK EXPECTED_TARGET\n");
    return 2;
  }
  CoInitialize(nullptr);
  const std::wstring target = ShortcutTarget(argv[1]);
  CoUninitialize();
  if (target.empty()) {
    std::printf("cannot read the shortcut %s\n", Utf8(argv[1]).c_str());
    return 2;
  }
  std::printf("%s\n", Utf8(target.c_str()).c_str());
  return CompareStringOrdinal(target.c_str(), -1, argv[2], -1, TRUE) == CSTR_EQUAL ? 0 : 1;
}
