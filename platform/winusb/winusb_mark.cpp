#include "platform/winusb/winusb_mark.h"

#include <windows.h>

#include <cstdint>
#include <cwctype>
#include <map>
#include <mutex>

namespace winusb {
namespace {

constexpr char kSetMark = '1';
constexpr char kClearMark = '0';

std::wstring TempFolder() {
  wchar_t buffer[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
  return length > 0 && length <= MAX_PATH ? std::wstring(buffer, length) : std::wstring();
}

// The process opens each mark file once and keeps it: an exchange then costs a read and a write.
HANDLE MarkFileOf(const std::wstring& devicePath) {
  static std::mutex mutex;
  static std::map<std::wstring, HANDLE> files;
  const std::wstring name = MarkNameOf(devicePath);
  std::lock_guard lock(mutex);
  if (const auto known = files.find(name); known != files.end()) return known->second;
  const std::wstring folder = TempFolder();
  HANDLE file = INVALID_HANDLE_VALUE;
  if (!folder.empty()) {
    file = CreateFileW((folder + name).c_str(), GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  if (file != INVALID_HANDLE_VALUE) files.emplace(name, file);  // kept for the process
  return file;
}

}  // namespace

std::wstring MarkNameOf(const std::wstring& devicePath) {
  std::uint64_t hash = 0xcbf29ce484222325ull;  // FNV-1a
  for (const wchar_t c : devicePath) {
    hash ^= static_cast<std::uint64_t>(std::towlower(c));
    hash *= 0x100000001b3ull;
  }
  std::wstring name = L"qm520-usb-";
  for (int shift = 60; shift >= 0; shift -= 4) name += L"0123456789abcdef"[(hash >> shift) & 0xF];
  return name + L".mark";
}

WinUsbMark::WinUsbMark(const std::wstring& devicePath) : file_(MarkFileOf(devicePath)) {}

bool WinUsbMark::MustDrain() {
  if (file_ == INVALID_HANDLE_VALUE) return true;
  char value = 0;
  DWORD read = 0;
  OVERLAPPED at{};  // offset 0
  if (!ReadFile(file_, &value, 1, &read, &at) || read != 1) {
    // A new file starts clear: nothing was ever owed on it.
    if (read == 0 && GetFileSize(file_, nullptr) == 0) return false;
    return true;
  }
  set_ = value != kClearMark;
  return set_;
}

void WinUsbMark::Write(char value) {
  if (file_ == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  OVERLAPPED at{};
  WriteFile(file_, &value, 1, &written, &at);
}

void WinUsbMark::Set() {
  if (set_) return;
  Write(kSetMark);
  set_ = true;
}

void WinUsbMark::Clear() {
  if (!set_) return;
  Write(kClearMark);
  set_ = false;
}

}  // namespace winusb
