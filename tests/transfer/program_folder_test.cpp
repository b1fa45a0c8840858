/*
 * Checks the rule that puts a file name beside a program, first as a pure function on path
 * strings, then on the path of the test program itself. The table passes each module path to
 * FileBesideModule and compares the whole result, with one set of paths for Windows and one for
 * other systems. The last test ties ProgramFolder and ProgramFolderFile to the folder that the
 * system reports.
 */
#include "updater/transfer/program_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "updater/transfer/firmware_transfer.h"

namespace {

struct FolderCase {
  const char* modulePath;
  const char* expected;
};

void PrintTo(const FolderCase& row, std::ostream* out) { *out << '"' << row.modulePath << '"'; }

class FileBesideModuleRule : public testing::TestWithParam<FolderCase> {};

TEST_P(FileBesideModuleRule, CutsAfterTheLastSeparator) {
  EXPECT_EQ(FileBesideModule(GetParam().modulePath, "Vend_Ax.hex"), GetParam().expected);
}

#ifdef _WIN32
INSTANTIATE_TEST_SUITE_P(Paths, FileBesideModuleRule,
                         testing::Values(FolderCase{"C:\\Qm520\\Qm520FirmwareUpdate.exe", "C:\\Qm520\\Vend_Ax.hex"},
                                         FolderCase{"Qm520FirmwareUpdate.exe", "Vend_Ax.hex"},
                                         FolderCase{"C:\\", "C:\\Vend_Ax.hex"}));
#else
// The cut is at the last slash, so the dots in /a.b/c/prog.d play no part. A path without a slash,
// the empty one included, gives the bare file name.
INSTANTIATE_TEST_SUITE_P(Paths, FileBesideModuleRule,
                         testing::Values(FolderCase{"/opt/qm520/bin/Qm520FirmwareUpdate", "/opt/qm520/bin/Vend_Ax.hex"},
                                         FolderCase{"/a.b/c/prog.d", "/a.b/c/Vend_Ax.hex"},
                                         FolderCase{"Qm520FirmwareUpdate", "Vend_Ax.hex"},
                                         FolderCase{"/Qm520FirmwareUpdate", "/Vend_Ax.hex"},
                                         FolderCase{"", "Vend_Ax.hex"},
                                         // The backslash is an ordinary character here.
                                         FolderCase{"C:\\Qm520\\prog", "Vend_Ax.hex"}));
#endif

// The second check joins folder and name with nothing between them, so ProgramFolder must end in
// its separator.
TEST(ProgramFolderFile, IsBesideTheRunningProgram) {
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe");
  EXPECT_EQ(ProgramFolderFile(kImageFile), (program.parent_path() / kImageFile).string());
  EXPECT_EQ(ProgramFolder().value() + kHelperFirmwareFile, ProgramFolderFile(kHelperFirmwareFile));
}

}  // namespace
