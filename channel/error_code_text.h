// How a driver error code reaches a person: the library's box "Error code = N" (N in decimal).
// The one place that writes the text and the one that reads the code back out of a box, for
// the library, the updater's boxes and the command line alike. The Python binding's
// qmusb/_messages.py writes and reads the same text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/win32/win32.h"

// "Error code = N".
std::string ErrorCodeText(DWORD code);

// N when text is exactly ErrorCodeText(N); nothing for any other text.
std::optional<DWORD> ErrorCodeIn(std::string_view text);
