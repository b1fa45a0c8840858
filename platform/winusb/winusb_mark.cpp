#include "platform/winusb/winusb_mark.h"

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cwctype>
#include <map>
#include <mutex>

namespace winusb {
namespace {

constexpr char kSetMark = '1';
constexpr char kClearMark = '0';

// Everyone (S-1-1-0) may read and write a mark file, whoever made it: the programs of every
// user on the machine share it, as they share the controller's mutex.
class EveryoneReadsAndWrites {
 public:
  EveryoneReadsAndWrites() {
    auto* ace = reinterpret_cast<ACCESS_ALLOWED_ACE*>(acl_ + sizeof(ACL));
    const SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    auto* sid = reinterpret_cast<SID*>(&ace->SidStart);
    sid->Revision = SID_REVISION;
    sid->SubAuthorityCount = 1;
    sid->IdentifierAuthority = world;
    sid->SubAuthority[0] = SECURITY_WORLD_RID;
    ace->Header.AceType = ACCESS_ALLOWED_ACE_TYPE;
    ace->Header.AceFlags = 0;
    ace->Header.AceSize = static_cast<WORD>(kAceSize);
    ace->Mask = FILE_GENERIC_READ | FILE_GENERIC_WRITE;
    auto* acl = reinterpret_cast<ACL*>(acl_);
    acl->AclRevision = ACL_REVISION;
    acl->AclSize = static_cast<WORD>(sizeof acl_);
    acl->AceCount = 1;
    descriptor_.Revision = SECURITY_DESCRIPTOR_REVISION;
    descriptor_.Control = SE_DACL_PRESENT;
    descriptor_.Dacl = acl;
    attributes_.nLength = sizeof attributes_;
    attributes_.lpSecurityDescriptor = &descriptor_;
    attributes_.bInheritHandle = FALSE;
  }
  SECURITY_ATTRIBUTES* Attributes() { return &attributes_; }

 private:
  // An ACCESS_ALLOWED_ACE ends in its SID, whose first DWORD is SidStart; one sub-authority.
  static constexpr std::size_t kAceSize = offsetof(ACCESS_ALLOWED_ACE, SidStart) + offsetof(SID, SubAuthority) + sizeof(DWORD);
  alignas(DWORD) BYTE acl_[sizeof(ACL) + kAceSize] = {};
  SECURITY_DESCRIPTOR descriptor_{};
  SECURITY_ATTRIBUTES attributes_{};
};

// The mark file's first byte, mapped into this process (MappedMarks keeps the view).
volatile char* MapMarkFile(const std::wstring& path) {
  static EveryoneReadsAndWrites everyone;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            everyone.Attributes(), OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  if (GetFileSize(file, nullptr) == 0) {
    // A new file starts set: nobody can know what was owed before it existed (a program that
    // could not map it and ended in an exchange left no mark), so the first exchange on it
    // drops what waits, once per new file.
    DWORD written = 0;
    WriteFile(file, &kSetMark, 1, &written, nullptr);
  }
  HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READWRITE, 0, 1, nullptr);
  CloseHandle(file);  // the mapping keeps the file open
  if (mapping == nullptr) return nullptr;
  void* view = MapViewOfFile(mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 1);
  CloseHandle(mapping);  // the view keeps the mapping
  return static_cast<volatile char*>(view);
}

// The views this process mapped, by file name; unmapped when the module unloads.
class MappedMarks {
 public:
  ~MappedMarks() {
    for (const auto& [name, view] : views_) UnmapViewOfFile(const_cast<char*>(view));
  }
  volatile char* Of(const std::wstring& devicePath) {
    const std::wstring name = MarkNameOf(devicePath);
    std::lock_guard lock(mutex_);
    if (const auto known = views_.find(name); known != views_.end()) return known->second;
    const std::wstring folder = MarkFolder();
    volatile char* view = folder.empty() ? nullptr : MapMarkFile(folder + name);
    if (view != nullptr) views_.emplace(name, view);
    return view;
  }

 private:
  std::mutex mutex_;
  std::map<std::wstring, volatile char*> views_;
};

volatile char* MarkOf(const std::wstring& devicePath) {
  static MappedMarks marks;
  return marks.Of(devicePath);
}

}  // namespace

std::wstring MarkFolder() {
  wchar_t buffer[MAX_PATH + 1];
  const DWORD length = GetEnvironmentVariableW(L"ProgramData", buffer, MAX_PATH + 1);
  if (length == 0 || length > MAX_PATH - 1) return std::wstring();
  std::wstring folder(buffer, length);
  return folder.back() == L'\\' ? folder : folder + L'\\';
}

std::wstring MarkNameOf(const std::wstring& devicePath) {
  std::uint64_t hash = 0xcbf29ce484222325ull;  // FNV-1a
  for (const wchar_t c : devicePath) {
    hash ^= static_cast<std::uint64_t>(std::towlower(c));
    hash *= 0x100000001b3ull;
  }
  std::wstring name = L"qm520-usb-";
  // Sixteen digits, highest first: shift 60 takes the top four bits, shift 0 the lowest, and
  // leading zeros stay.
  for (int shift = 60; shift >= 0; shift -= 4) name += L"0123456789abcdef"[(hash >> shift) & 0xF];
  return name + L".mark";
}

WinUsbMark::WinUsbMark(const std::wstring& devicePath) : mark_(MarkOf(devicePath)) {}

bool WinUsbMark::MustDrain() {
  if (mark_ == nullptr) return true;
  // Any byte other than '0' counts as set.
  set_ = *mark_ != kClearMark;
  return set_;
}

void WinUsbMark::Set() {
  if (set_ || mark_ == nullptr) return;
  *mark_ = kSetMark;
  set_ = true;
}

void WinUsbMark::Clear() {
  if (!set_ || mark_ == nullptr) return;
  *mark_ = kClearMark;
  set_ = false;
}

}  // namespace winusb
