// Files that ship beside the program are found in the folder of the program's own module path.
#pragma once

#include <string>
#include <string_view>

// Paths on Windows use the backslash; elsewhere the slash.
#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// modulePath cut after its last separator, with fileName appended; a path without a separator
// gives fileName alone.
std::string FileBesideModule(std::string_view modulePath, std::string_view fileName);

// The running program's folder with its trailing separator (empty when its path has none).
std::string ProgramFolder();
