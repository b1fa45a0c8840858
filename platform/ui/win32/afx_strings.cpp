// The program's strings come from its string table resource.
#include "platform/ui/common/afx_resources.h"
#include "platform/ui/win32/afx_win32.h"

std::string AfxLoadString(UINT id) {
  // A string table entry holds at most 4097 characters; one more for the terminator.
  char text[4098];
  const int length = ::LoadStringA(AfxGetResourceHandle(), id, text, sizeof text);
  return length > 0 ? std::string(text, static_cast<std::size_t>(length)) : std::string();
}
