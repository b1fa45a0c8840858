// Files that ship beside the program are found in the folder of the program's own module path.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/win32/win32.h"

class UpdateView;

// Paths on Windows use the backslash; elsewhere the slash.
#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
// The module path buffer, terminator included: Windows' limit for a plain path.
inline constexpr DWORD kModulePathCapacity = MAX_PATH;
#else
inline constexpr char kPathSeparator = '/';
// The module path buffer, terminator included: the longest path Linux gives (PATH_MAX).
inline constexpr DWORD kModulePathCapacity = 4096;
#endif

// modulePath cut after its last separator, with fileName appended; a path without a separator
// gives fileName alone.
std::string FileBesideModule(std::string_view modulePath, std::string_view fileName);

// The running program's folder with its trailing separator (empty when its path has none).
// Nothing when the program's path cannot be had whole: a cut path would name another folder.
std::optional<std::string> ProgramFolder();

// The refusal shown when ProgramFolder() gives nothing.
std::string ProgramPathRefusal();

// The refusal of a file that is not a regular file (a FIFO, a device, a socket: reading one
// could block or never end); consequence says what was not done.
std::string NotRegularFileMessage(std::string_view fileName, const std::string& path,
                                  std::string_view consequence);

// ProgramFolder(), or the refusal shown as an error and nothing.
std::optional<std::string> ProgramFolderOrRefuse(UpdateView& view);
