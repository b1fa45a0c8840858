#include "platform/paths/utf8_paths.h"

#ifdef _WIN32
#include <windows.h>
#include <share.h>
#endif

namespace qmpaths {

#ifdef _WIN32
std::wstring WideFromUtf8(std::string_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
  return wide;
}

std::string Utf8FromWide(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

std::string AnsiFromUtf8(std::string_view text) {
  const std::wstring wide = WideFromUtf8(text);
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  const int length = WideCharToMultiByte(CP_ACP, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string ansi(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.data(), size, ansi.data(), length, nullptr, nullptr);
  return ansi;
}

std::filesystem::path PathFromUtf8(const std::string& path) { return std::filesystem::path(WideFromUtf8(path)); }
std::string Utf8FromPath(const std::filesystem::path& path) { return Utf8FromWide(path.native()); }

bool PathTooLong(const std::string& path) { return WideFromUtf8(path).size() > kLongestPath; }

std::FILE* OpenFile(const char* path, const char* mode, bool exclusive) {
  const std::wstring widePath = WideFromUtf8(path), wideMode = WideFromUtf8(mode);
  return exclusive ? _wfsopen(widePath.c_str(), wideMode.c_str(), _SH_DENYRW) : _wfopen(widePath.c_str(), wideMode.c_str());
}

std::optional<std::string> OwnProgramPath(unsigned capacity) {
  std::wstring path(capacity, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), capacity);
  // 0: no path at all; the capacity: the path was cut to fit.
  if (length == 0 || length >= capacity) return std::nullopt;
  path.resize(length);
  return Utf8FromWide(path);
}
#else
std::filesystem::path PathFromUtf8(const std::string& path) { return std::filesystem::path(path); }
std::string Utf8FromPath(const std::filesystem::path& path) { return path.string(); }

bool PathTooLong(const std::string&) { return false; }

std::FILE* OpenFile(const char* path, const char* mode, bool) { return std::fopen(path, mode); }

#endif

std::string PathTooLongMessage(const std::string& path) {
  return path + ": the path is longer than " + std::to_string(kLongestPath) +
         " characters, the longest a Windows program opens without long-path support; use a shorter one";
}

}  // namespace qmpaths
