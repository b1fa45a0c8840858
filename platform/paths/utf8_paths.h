// Paths are held as UTF-8 text. On Windows they become UTF-16 only at the wide system calls:
// the ANSI calls would turn every character outside the code page into '?', and a path so
// changed names another file or none. Elsewhere a path's bytes are used as they stand.
#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qmpaths {

// The longest path, in UTF-16 code units, that the programs open or create: Windows' limit for
// a plain path (MAX_PATH less the terminator). Longer ones are refused with PathTooLongMessage.
inline constexpr std::size_t kLongestPath = 259;

#ifdef _WIN32
// Text that is not valid UTF-8 (or UTF-16) is converted with U+FFFD in place of each fault.
std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);
// The text in the ANSI code page, for the ANSI calls that show it (MessageBoxA): unchanged when
// it is ASCII, '?' for each character the code page cannot show.
std::string AnsiFromUtf8(std::string_view text);
#endif

// The path for std::filesystem and the file streams.
std::filesystem::path PathFromUtf8(const std::string& path);
std::string Utf8FromPath(const std::filesystem::path& path);

// Whether the path is longer than kLongestPath (counted as Windows counts it; never on Linux,
// where the system itself says ENAMETOOLONG), and the message that refuses it.
bool PathTooLong(const std::string& path);
std::string PathTooLongMessage(const std::string& path);

// std::fopen for a UTF-8 path; exclusive denies every other open meanwhile (Windows' sharing).
std::FILE* OpenFile(const char* path, const char* mode, bool exclusive = false);

#ifdef _WIN32
// The running program's own path (GetModuleFileNameW into a buffer of capacity characters),
// or nothing when it cannot be read or is longer than capacity - 1 characters.
std::optional<std::string> OwnProgramPath(unsigned capacity);
#endif

}  // namespace qmpaths
