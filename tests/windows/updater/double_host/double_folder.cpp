/*
 * Builds a private run folder in the temp directory and takes it away again. The constructor
 * claims an unused name, then copies a fixed list of files from ProgramFolder() into it, giving up
 * at the first copy that fails. The destructor runs after such a partial copy too, so it goes by
 * what it finds in the folder and not by the list.
 */
#include "tests/windows/updater/double_host/double_folder.h"

#include <windows.h>

#include <cstdio>
#include <utility>

#include "tests/windows/support/qmusb_module.h"

namespace qm520win {
namespace {

bool Copy(const std::string& from, const std::string& to) { return CopyFileA(from.c_str(), to.c_str(), FALSE); }

}  // namespace

DoubleFolder::DoubleFolder(const std::string& program) : program_(program) {
  char temp[MAX_PATH] = "";
  GetTempPathA(MAX_PATH, temp);
  // Wine gives out small process ids again and again: a name some earlier run left is skipped.
  static int count = 0;
  // Creating the directory is itself the test for a free name, which leaves no gap between check
  // and use.
  do {
    path_ = std::string(temp) + "qm520-double-" + std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(++count) + "\\";
  } while (!CreateDirectoryA(path_.c_str(), nullptr) && GetLastError() == ERROR_ALREADY_EXISTS && count < 1000);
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

DoubleFolder::~DoubleFolder() {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((path_ + "*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      // The entries "." and ".." carry the directory attribute and are skipped here. The files
      // must go first, since RemoveDirectoryA removes an empty directory only.
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileA((path_ + found.cFileName).c_str());
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  RemoveDirectoryA(path_.c_str());
}

}  // namespace qm520win
