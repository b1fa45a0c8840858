#include "updater/transfer/program_folder.h"

#include "platform/paths/utf8_paths.h"
#include "updater/transfer/firmware_transfer.h"
#include "updater/transfer/update_view.h"

std::string FileBesideModule(std::string_view modulePath, std::string_view fileName) {
  const std::size_t separator = modulePath.rfind(kPathSeparator);
  std::string path(separator == std::string_view::npos ? std::string_view{}
                                                       : modulePath.substr(0, separator + 1));
  path += fileName;
  return path;
}

#ifdef _WIN32
// The wide call with the same capacity: GetModuleFileNameA would give '?' for every character
// outside the ANSI code page, naming a folder that is not there. The path is held as UTF-8.
std::optional<std::string> ProgramFolderFile(const char* fileName) {
  const auto modulePath = qmpaths::OwnProgramPath(kModulePathCapacity);
  if (!modulePath) return std::nullopt;
  return FileBesideModule(*modulePath, fileName);
}
#else
std::optional<std::string> ProgramFolderFile(const char* fileName) {
  std::string modulePath(kModulePathCapacity, '\0');
  const DWORD length = GetModuleFileNameA(nullptr, modulePath.data(), kModulePathCapacity);
  // 0: no path at all; the capacity: the path was cut to fit.
  if (length == 0 || length >= kModulePathCapacity) return std::nullopt;
  modulePath.resize(length);
  return FileBesideModule(modulePath, fileName);
}
#endif

std::optional<std::string> ProgramFolder() { return ProgramFolderFile(""); }

std::string ProgramPathRefusal() {
  // One less than the capacity, since the buffer must also hold the terminator.
  return "The path of this program is longer than " + std::to_string(kModulePathCapacity - 1) +
         " characters, or cannot be read, so " + kHelperFirmwareFile + " and " + kImageFile +
         " cannot be found beside it.\nMove the program to a folder with a shorter path. Nothing "
         "was sent to the controller.";
}

std::string NotRegularFileMessage(std::string_view fileName, const std::string& path,
                                  std::string_view consequence) {
  return std::string(fileName) + " is not a regular file (a FIFO, a device or a socket): " + path +
         "\n" + std::string(consequence);
}

std::optional<std::string> ProgramFolderOrRefuse(UpdateView& view) {
  auto folder = ProgramFolder();
  // Tests for presence, not for text: an empty folder, from a path without a separator, is a valid
  // result and is not refused.
  if (!folder) view.ShowErrorMessage(ProgramPathRefusal());
  return folder;
}
