// Where update finds the files that ship with the updater, and the checked copies it makes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "cli/files/update_files.h"
#include "tests/transfer/temp_folder.h"

namespace {

using qm520cli::FindShippedFile;

// Binary mode keeps each byte as stored, so the comparisons below are exact. A path that cannot be
// opened reads as an empty string, the same as an empty file.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(ShippedFiles, BesideTheProgramFirstThenTheInstallFolder) {
  TempFolder root;
  std::filesystem::create_directories(root.File("bin"));
  std::filesystem::create_directories(root.File("lib/qm520"));
  // The folder is passed with its trailing slash, as a prefix that file names are joined to.
  const std::string bin = root.File("bin") + "/";
  EXPECT_EQ(FindShippedFile(bin, "Vend_Ax.hex"), std::nullopt);

  root.Write("lib/qm520/Vend_Ax.hex", std::string("installed"));
  // The install folder is looked up relative to the program's: from bin/ it is the sibling
  // lib/qm520. Paths compare by their spelling, so a result written as bin/../lib/qm520 would not
  // match.
  EXPECT_EQ(FindShippedFile(bin, "Vend_Ax.hex"), root.File("lib/qm520/Vend_Ax.hex"));

  // The installed copy stays in place, so this checks which of two existing files wins.
  root.Write("bin/Vend_Ax.hex", std::string("beside"));
  EXPECT_EQ(FindShippedFile(bin, "Vend_Ax.hex"), root.File("bin/Vend_Ax.hex"));
  // A folder of that name is no file.
  std::filesystem::create_directories(root.File("bin/QM520I2.iic"));
  EXPECT_EQ(FindShippedFile(bin, "QM520I2.iic"), std::nullopt);
}

TEST(ShippedFiles, CheckedCopiesGoIntoThePrivateFolderUnderThePassesNames) {
  TempFolder root;
  // One data record and the end record, both with a valid checksum: 0x01 + 0x12 = 0x13, and 0x100
  // - 0x13 = 0xED.
  root.Write("helper.hex", std::string(":0100000012ED\n:00000001FF\n"));
  root.Write("image.bin", std::string("\xC2\x01\x02", 3));
  // Declared outside the block because the path is needed again after the folder object is
  // destroyed.
  std::string staged;
  {
    qm520cli::StagingFolder folder;
    std::string error;
    ASSERT_TRUE(folder.Create(error)) << error;
    staged = folder.Prefix();
    qm520cli::StagedFiles files;
    const auto fault =
        qm520cli::StageUpdateFiles(root.File("helper.hex"), root.File("image.bin"), root.Prefix(), folder, files);
    ASSERT_FALSE(fault) << *fault;
    EXPECT_EQ(files.imageBytes, 3u);
    // The copies get fixed names whatever the sources are called: helper.hex becomes Vend_Ax.hex
    // and image.bin becomes QM520I2.iic.
    EXPECT_EQ(ReadText(staged + "Vend_Ax.hex"), ReadText(root.File("helper.hex")));
    EXPECT_EQ(ReadText(staged + "QM520I2.iic"), ReadText(root.File("image.bin")));
    EXPECT_EQ(std::filesystem::status(staged).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
  }
  // The destructor of StagingFolder removes the folder together with the copies in it.
  EXPECT_FALSE(std::filesystem::exists(staged));
}

TEST(ShippedFiles, NoFileGivenAndNoneShippedNamesWhereItLooked) {
  TempFolder root;
  qm520cli::StagingFolder folder;
  std::string error;
  ASSERT_TRUE(folder.Create(error));
  qm520cli::StagedFiles files;
  // With neither path given and neither file present, the helper is the one reported.
  const auto fault = qm520cli::StageUpdateFiles(std::nullopt, std::nullopt, root.Prefix(), folder, files);
  ASSERT_TRUE(fault);
  EXPECT_NE(fault->find("no --helper given and no Vend_Ax.hex beside qm520"), std::string::npos) << *fault;
  EXPECT_NE(fault->find("lib/qm520"), std::string::npos) << *fault;
}

// An installed qm520 has the helper beside it but no image: the packages ship none.
TEST(ShippedFiles, NoImageGivenAndNoneShippedSaysHowToGiveOne) {
  TempFolder root;
  std::filesystem::create_directories(root.File("bin"));
  // The helper must be found here, or the fault would name it instead of the image.
  root.Write("bin/Vend_Ax.hex", std::string(":00000001FF\n"));
  qm520cli::StagingFolder folder;
  std::string error;
  ASSERT_TRUE(folder.Create(error));
  qm520cli::StagedFiles files;
  const auto fault = qm520cli::StageUpdateFiles(std::nullopt, std::nullopt, root.File("bin") + "/", folder, files);
  ASSERT_TRUE(fault);
  EXPECT_NE(fault->find("no --image given and no QM520I2.iic beside qm520"), std::string::npos) << *fault;
  EXPECT_NE(fault->find("the packages ship no controller image"), std::string::npos) << *fault;
  EXPECT_NE(fault->find("--image FILE"), std::string::npos) << *fault;
  EXPECT_FALSE(std::filesystem::exists(folder.Prefix() + "QM520I2.iic"));
}

}  // namespace
