#include "updater/transfer/program_folder.h"

#include "updater/transfer/firmware_transfer.h"

std::string FileBesideModule(std::string_view modulePath, std::string_view fileName) {
  const std::size_t separator = modulePath.rfind(kPathSeparator);
  std::string path(separator == std::string_view::npos ? std::string_view{}
                                                       : modulePath.substr(0, separator + 1));
  path += fileName;
  return path;
}

std::string ProgramFolderFile(const char* fileName) {
  char modulePath[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, modulePath, MAX_PATH);
  return FileBesideModule(modulePath, fileName);
}

std::string ProgramFolder() { return ProgramFolderFile(""); }
