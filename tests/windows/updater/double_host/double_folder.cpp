#include "tests/windows/updater/double_host/double_folder.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/paths/utf8_paths.h"
#include "tests/windows/support/qmusb_module.h"

namespace qm520win {

namespace {

using qmpaths::WideFromUtf8;

bool Copy(const std::string& from, const std::string& to) { return CopyFileW(WideFromUtf8(from).c_str(), WideFromUtf8(to).c_str(), FALSE); }

// Deletes the files of a folder (not its folders) and then the folder, if empty.
void RemoveFolder(const std::string& path) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(WideFromUtf8(path + "*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileW((WideFromUtf8(path) + found.cFileName).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  RemoveDirectoryW(WideFromUtf8(path).c_str());
}

}  // namespace

DoubleFolder::DoubleFolder(const std::string& program, const std::string& name) : program_(program) {
  char temp[MAX_PATH] = "";
  GetTempPathA(MAX_PATH, temp);
  // Wine gives out small process ids again and again: a name some earlier run left is skipped.
  static int count = 0;
  do {
    root_ = std::string(temp) + "qm520-double-" + std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(++count) + "\\";
  } while (!CreateDirectoryA(root_.c_str(), nullptr) && GetLastError() == ERROR_ALREADY_EXISTS && count < 1000);
  made_.push_back(root_);
  path_ = name.empty() ? root_ : MakeFolder(name);
  if (path_.empty()) {
    std::printf("cannot make the folder %s in %s: error %lu\n", name.c_str(), root_.c_str(), GetLastError());
    return;
  }
  const std::string shipped = ProgramFolder();
  const std::pair<std::string, std::string> copies[] = {
      {program, program},
      {"Vend_Ax.hex", "Vend_Ax.hex"},
      {"QM520I2.iic", "QM520I2.iic"},
      {"qmUSB.dll", "qmusb_shipped.dll"},
      {"driver-double\\qmUSB.dll", "qmUSB.dll"},
  };
  ready_ = true;
  for (const auto& [from, to] : copies) {
    if (!Copy(shipped + from, path_ + to)) {
      std::printf("cannot copy %s into %s: error %lu\n", from.c_str(), path_.c_str(), GetLastError());
      ready_ = false;
      return;
    }
  }
}

std::string DoubleFolder::MakeFolder(const std::string& name) {
  std::string path = root_;
  // Each step of a name with backslashes ("a\b") is a folder of its own.
  for (std::size_t start = 0; start < name.size();) {
    const std::size_t end = std::min(name.find('\\', start), name.size());
    path += name.substr(start, end - start) + "\\";
    if (!CreateDirectoryW(WideFromUtf8(path).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return {};
    made_.push_back(path);
    start = end + 1;
  }
  return path;
}

DoubleFolder::~DoubleFolder() {
  for (auto folder = made_.rbegin(); folder != made_.rend(); ++folder) RemoveFolder(*folder);
}

}  // namespace qm520win
