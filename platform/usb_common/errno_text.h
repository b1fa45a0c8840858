// The text of a system error number, safe to ask for from any thread (std::strerror may use
// one buffer for the whole process, and the library's callers have threads of their own).
#pragma once

#include <string>

std::string ErrnoText(int error);
