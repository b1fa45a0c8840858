// Names in any script, as users' folders and user names have them: qm520.exe run from a folder
// of the name (its default files beside it), given a file in such a folder, with its temporary
// folder (TEMP, a user's profile) of the name, and the updater's Action, Update run from such a
// folder. Run once per ANSI code page (Western 1252, Cyrillic 1251; Wine takes it from the Unix
// locale, see CMakeLists.txt): a name inside the code page and names outside it. What qm520.exe
// writes to a file is UTF-8, so the names it prints are compared as UTF-8.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "tests/windows/cli/qm520_expected.h"
#include "tests/windows/cli/qm520_run.h"
#include "tests/windows/updater/shipped_update_run.h"

namespace qm520win {
namespace {

struct Name {
  const char* label;
  const char* folder;  // UTF-8; a backslash makes a folder in a folder
};

const Name kNames[] = {
    {"Spaces", "Lab Data\\Firmware Update"},
    {"LatinWithAccents", "C\xC3\xB4te d'Or\\Qualit\xC3\xA9"},                                // Côte d'Or\Qualité
    {"Cyrillic", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB1\xD0\xBE\xD1\x80\\zip"},                  // Прибор\zip
    {"Cjk", "\xE6\xB8\xAC\xE5\xAE\x9A\xE5\x99\xA8 \xE3\x83\x95\xE3\x82\xA1\xE3\x83\xBC\xE3\x83\xA0"},  // 測定器 ファーム
    {"Greek", "\xCE\x95\xCF\x81\xCE\xB3\xCE\xB1\xCF\x83\xCF\x84\xCE\xAE\xCF\x81\xCE\xB9\xCE\xBF"},  // Εργαστήριο
};

// The code page this run was started for (QM520_ANSI_CODE_PAGE): the locale must have given it,
// or the names would not be inside and outside the code page as the table means.
TEST(AnsiCodePage, IsTheOneTheRunPinned) {
  const char* expected = std::getenv("QM520_ANSI_CODE_PAGE");
  ASSERT_NE(expected, nullptr) << "QM520_ANSI_CODE_PAGE is not set";
  EXPECT_EQ(GetACP(), static_cast<UINT>(std::atoi(expected)));
}

void PrintTo(const Name& name, std::ostream* out) { *out << name.label; }

class AnyName : public ::testing::TestWithParam<Name> {};

bool WroteTheImage(const Qm520Run& run) {
  const std::vector<BYTE> image = ShippedImage();
  return run.logRead && !image.empty() && run.log.eeprom.size() >= image.size() &&
         std::vector<BYTE>(run.log.eeprom.begin(), run.log.eeprom.begin() + image.size()) == image;
}

TEST_P(AnyName, Qm520UpdateFindsTheFilesBesideItself) {
  DoubleSetup setup;
  setup.folderName = GetParam().folder;
  const Qm520Run run = RunQm520("update", setup);
  EXPECT_EQ(run.exitCode, 0u) << run.err;
  EXPECT_EQ(run.err, VerifiedUpdateText());
  EXPECT_TRUE(WroteTheImage(run));
}

// update --all starts a qm520.exe per controller from its own path, which holds the name.
TEST_P(AnyName, Qm520UpdateAllStartsItsChildrenFromAFolderOfTheName) {
  DoubleSetup setup;
  setup.links = 2;
  setup.folderName = GetParam().folder;
  const Qm520Run run = RunQm520("update --all", setup);
  EXPECT_EQ(run.exitCode, 0u) << run.err << run.out;
  EXPECT_EQ(run.err.find("cannot start"), std::string::npos) << run.err;
  std::size_t verified = 0;
  for (std::size_t at = 0; (at = run.err.find("Device Verified... 100%", at)) != std::string::npos; ++at) ++verified;
  EXPECT_EQ(verified, 2u) << run.err;
}

TEST_P(AnyName, Qm520OpensAFileNamedOnItsCommandLineAndPrintsItsNameInUtf8) {
  DoubleSetup setup;
  setup.folderName = GetParam().folder;
  const Qm520Run run = RunQm520("image info \"{folder}QM520I2.iic\"", setup);
  EXPECT_EQ(run.exitCode, 0u) << run.err;
  EXPECT_EQ(run.out.rfind(run.folder + "QM520I2.iic: 0xC2 (boot image", 0), 0u) << run.out;
  EXPECT_EQ(run.err, "");
}

// On a console the name shows as it is (qm520 writes a console's text as UTF-16), and the
// console's code page is left as it was.
TEST_P(AnyName, Qm520ShowsTheNameOnAConsoleAndLeavesItsCodePage) {
  DoubleSetup setup;
  setup.folderName = GetParam().folder;
  const Qm520Run run = RunQm520OnConsole("image info \"{folder}QM520I2.iic\"", setup);
  ASSERT_TRUE(run.started);
  EXPECT_EQ(run.exitCode, 0u) << run.out;
  // Compared without line ends and blanks: a line cut at a blank loses it with the trailing ones.
  const auto squeezed = [](std::string text) {
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == ' '; }), text.end());
    return text;
  };
  EXPECT_EQ(squeezed(run.out).rfind(squeezed(run.folder + "QM520I2.iic: 0xC2 (boot image"), 0), 0u) << run.out;
  EXPECT_EQ(run.consoleCodePageAfter, run.consoleCodePageBefore);
  EXPECT_NE(run.consoleCodePageBefore, static_cast<UINT>(CP_UTF8)) << "the console started in UTF-8: nothing shown";
}

TEST_P(AnyName, Qm520UpdateStagesItsFilesInATemporaryFolderOfTheName) {
  DoubleSetup setup;
  setup.tempName = std::string("Users\\") + GetParam().folder + "\\Temp";
  const Qm520Run run = RunQm520("update", setup);
  EXPECT_EQ(run.exitCode, 0u) << run.err;
  EXPECT_EQ(run.err, VerifiedUpdateText());
  EXPECT_TRUE(WroteTheImage(run));
}

TEST_P(AnyName, TheUpdaterUpdatesFromAFolderOfTheName) {
  const ShippedUpdate run = RunShippedUpdate("", GetParam().folder);
  ASSERT_TRUE(run.started);
  ASSERT_FALSE(run.boxes.empty());
  EXPECT_EQ(run.boxes.back().caption, "INFORMATION");
  EXPECT_EQ(run.boxes.size(), 1u) << run.boxes.front().text;
  EXPECT_EQ(run.status, "Device Verified...");
  EXPECT_EQ(run.exitCode, 0u);
}

// Paths are counted as Windows counts them, in UTF-16 units, not in the bytes of their UTF-8:
// a path of 259 units is opened (here: not there), one of 260 refused with the limit named.
TEST(LongestPath, IsTwoHundredFiftyNineCharactersInAnyScript) {
  const std::string cyrillic = "\xD0\x96";  // Ж: one UTF-16 unit, two UTF-8 bytes
  for (const std::size_t length : {259u, 260u}) {
    std::string path = "C:\\";  // three units, then the name and ".iic" (four)
    for (std::size_t units = 7; units < length; ++units) path += cyrillic;
    path += ".iic";
    const Qm520Run run = RunQm520("image info \"" + path + "\"", 0);
    EXPECT_EQ(run.exitCode, 4u) << length << ": " << run.err;
    const bool refused = run.err.find("longer than 259 characters") != std::string::npos;
    EXPECT_EQ(refused, length > 259) << run.err;
    if (!refused) {
      EXPECT_NE(run.err.find(path + ": no such file"), std::string::npos) << run.err;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Names, AnyName, ::testing::ValuesIn(kNames),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace qm520win
