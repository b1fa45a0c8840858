// The one stderr hint of a process that a controller's device node could not be opened, and
// how to grant access: Linux users meet this before anything else.
#pragma once

#include <atomic>
#include <cstdio>
#include <string>

namespace ezusb {

class AccessDeniedHint {
 public:
  // Writes the hint for nodePath to sink the first time; returns whether it wrote.
  bool Report(const std::string& nodePath, std::FILE* sink);

 private:
  std::atomic<bool> reported_{false};
};

// The process's hint, used when opening a link.
AccessDeniedHint& ProcessAccessDeniedHint();

}  // namespace ezusb
