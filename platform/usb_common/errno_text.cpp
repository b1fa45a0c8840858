#include "platform/usb_common/errno_text.h"

#include <string.h>

std::string ErrnoText(int error) {
  char buffer[256] = "";
#if defined(_WIN32)
  if (strerror_s(buffer, sizeof buffer, error) == 0) return buffer;
#elif defined(_GNU_SOURCE) && defined(__GLIBC__)
  // The GNU form returns the text, in buffer or in a string of its own.
  return strerror_r(error, buffer, sizeof buffer);
#else
  if (strerror_r(error, buffer, sizeof buffer) == 0) return buffer;
#endif
  return "error " + std::to_string(error);
}
