#include "platform/ui/common/afx_versioninfo.h"

#include <cstring>

extern "C" {
// Bounds of the version section, provided by the linker when the program has one.
extern const char __start_afx_versioninfo[] __attribute__((weak));
extern const char __stop_afx_versioninfo[] __attribute__((weak));
}

std::vector<std::string> AfxReadVersionInfo() {
  std::vector<std::string> entries;
  if (!__start_afx_versioninfo || !__stop_afx_versioninfo) return entries;
  for (const char* p = __start_afx_versioninfo; p < __stop_afx_versioninfo;) {
    const std::size_t length = strnlen(p, static_cast<std::size_t>(__stop_afx_versioninfo - p));
    if (length > 0) entries.emplace_back(p, length);
    p += length + 1;
  }
  return entries;
}
