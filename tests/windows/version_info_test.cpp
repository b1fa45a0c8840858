// The version information Explorer's Details and inventory tools read from each shipped file:
// the maker, the product, the version, the file's description and name.
#include <gtest/gtest.h>

#include <windows.h>

#include <cctype>
#include <string>
#include <vector>

#include "tests/windows/support/qmusb_module.h"

namespace qm520win {
namespace {

struct ShippedFile {
  const char* name;
  DWORD fileType;
  const char* description;
  const char* productName;
  const char* version;  // FileVersion and ProductVersion as strings
};

const ShippedFile kShippedFiles[] = {
    {"qmUSB.dll", VFT_DLL, "qmUSB DLL", "qmUSB Dynamic Link Library", "1, 0, 0, 1"},
    {"Qm520FirmwareUpdate.exe", VFT_APP, "Qm520FirmwareUpdate MFC Application", "Qm520FirmwareUpdate Application",
     "1, 0, 0, 1"},
    {"qm520.exe", VFT_APP, "QM520-USB command line", "QM520-USB", "1.0.0.1"},
};

std::string VersionString(const std::vector<char>& info, const std::string& name) {
  char* value = nullptr;
  UINT length = 0;
  // The block name is the language 0409 followed by the code page 04B0, which is 1200 in
  // hexadecimal.
  const std::string key = "\\StringFileInfo\\040904B0\\" + name;
  // A string that is absent comes back empty, so the caller's comparison fails and names it.
  if (!VerQueryValueA(info.data(), key.c_str(), reinterpret_cast<void**>(&value), &length) || length == 0) return {};
  // The length counts the terminating null: "1, 0, 0, 1" is reported as 11, and 10 characters are
  // kept.
  return std::string(value, length - 1);
}

class ShippedVersion : public ::testing::TestWithParam<ShippedFile> {};

TEST_P(ShippedVersion, NamesTheMakerProductAndVersion) {
  const ShippedFile& file = GetParam();
  const std::string path = ProgramFolder() + file.name;
  // A build that leaves out one of the programs skips its row instead of failing.
  if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) GTEST_SKIP() << file.name << " is not built here";
  const DWORD size = GetFileVersionInfoSizeA(path.c_str(), nullptr);
  ASSERT_GT(size, 0u) << path << " has no version information";
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, info.data()));
  // This will point into info, so it is valid only while that buffer lives and is not freed.
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
  // Each half packs two 16-bit numbers, the higher one first: 0x00010000 is 1.0 and 0x00000001 is
  // 0.1, together 1.0.0.1.
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00000001u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0x00000001u);
  EXPECT_EQ(fixed->dwFileType, file.fileType);
  EXPECT_EQ(VersionString(info, "CompanyName"), "Vantrel, LLC.");
  EXPECT_EQ(VersionString(info, "FileDescription"), file.description);
  EXPECT_EQ(VersionString(info, "ProductName"), file.productName);
  EXPECT_EQ(VersionString(info, "FileVersion"), file.version);
  EXPECT_EQ(VersionString(info, "ProductVersion"), file.version);
  EXPECT_EQ(VersionString(info, "LegalCopyright"), "Copyright (C) Vantrel, LLC. All rights reserved.");
  std::string original = VersionString(info, "OriginalFilename");
  std::string name = file.name;
  // Both names are lowered because the resource may spell the extension as ".EXE" where the file
  // has ".exe".
  for (char& c : original) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(original, name);
}

INSTANTIATE_TEST_SUITE_P(Files, ShippedVersion, ::testing::ValuesIn(kShippedFiles),
                         [](const auto& info) {
                           // GoogleTest rejects a dot in a parameter name, so "qmUSB.dll" becomes
                           // "qmUSB_dll".
                           std::string name = info.param.name;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace qm520win
