#include "tests/windows/updater/double_host/double_folder.h"

#include <windows.h>

#include "tests/windows/support/qmusb_module.h"

namespace qm520win {
namespace {

bool Copy(const std::string& from, const std::string& to) { return CopyFileA(from.c_str(), to.c_str(), FALSE); }

}  // namespace

DoubleFolder::DoubleFolder(const std::string& program) : program_(program) {
  char temp[MAX_PATH] = "";
  GetTempPathA(MAX_PATH, temp);
  static int count = 0;
  path_ = std::string(temp) + "qm520-double-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++count) +
          "\\";
  const std::string shipped = ProgramFolder();
  ready_ = CreateDirectoryA(path_.c_str(), nullptr) && Copy(shipped + program, path_ + program) &&
           Copy(shipped + "Vend_Ax.hex", path_ + "Vend_Ax.hex") && Copy(shipped + "QM520I2.iic", path_ + "QM520I2.iic") &&
           Copy(shipped + "qmUSB.dll", path_ + "qmusb_shipped.dll") &&
           Copy(shipped + "driver-double\\qmUSB.dll", path_ + "qmUSB.dll");
}

DoubleFolder::~DoubleFolder() {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((path_ + "*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileA((path_ + found.cFileName).c_str());
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  RemoveDirectoryA(path_.c_str());
}

}  // namespace qm520win
