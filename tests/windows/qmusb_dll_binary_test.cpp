// What a host program finds in the shipped qmUSB.dll: the ten exports by name and by ordinal,
// the Windows DLLs it needs, and its version resource.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "tests/windows/support/import_patch.h"
#include "tests/windows/support/qmusb_module.h"

namespace qm520win {
namespace {

// The position is the contract: the entry at index i has ordinal i + 1, so qmEcho is 1 and
// qmDevice is 10. Reordering the list changes what both export tests demand.
const std::vector<std::string> kExportsByOrdinal = {"qmEcho",   "qmQuery",  "qmReset",    "qmZero",
                                                    "qmStepDn", "qmStepUp", "qmGoto",     "qmWrEeprom",
                                                    "qmRdEeprom", "qmDevice"};

// Reads the tables of the DLL as loaded in this process. The module handle is the address of the
// image, and the tables hold offsets from it, so Base() is added to each before it is followed.
class DllBinaryTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so the bodies can follow Base() without
  // checking for null.
  void SetUp() override { ASSERT_NE(module_.Handle(), nullptr) << module_.Path(); }

  const BYTE* Base() const { return reinterpret_cast<const BYTE*>(module_.Handle()); }
  // The DOS header at the start of the image tells in e_lfanew how far in the NT headers lie. The
  // structure has the bitness of this test, which has to be the DLL's as well for it to load here.
  const IMAGE_NT_HEADERS* Headers() const {
    return reinterpret_cast<const IMAGE_NT_HEADERS*>(
        Base() + reinterpret_cast<const IMAGE_DOS_HEADER*>(Base())->e_lfanew);
  }

  QmUsbModule module_;
};

TEST_F(DllBinaryTest, ExportsExactlyTheTenCommandsUndecoratedWithOrdinalsOneToTen) {
  const IMAGE_DATA_DIRECTORY& directory = Headers()->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  // An address of 0 means that there is no such table, and the cast below would then read the
  // image's own header as one.
  ASSERT_NE(directory.VirtualAddress, 0u);
  const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(Base() + directory.VirtualAddress);
  EXPECT_EQ(exports->Base, 1u);
  // Equal counts of functions and names, together with the full comparison below, leave no room
  // for an export that has an ordinal but no name.
  ASSERT_EQ(exports->NumberOfFunctions, kExportsByOrdinal.size());
  ASSERT_EQ(exports->NumberOfNames, kExportsByOrdinal.size());
  const auto* names = reinterpret_cast<const DWORD*>(Base() + exports->AddressOfNames);
  const auto* ordinals = reinterpret_cast<const WORD*>(Base() + exports->AddressOfNameOrdinals);
  std::vector<std::string> byOrdinal(kExportsByOrdinal.size());
  for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
    // The name table is sorted by name and the parallel table holds indexes from 0, not ordinals.
    // The first name is qmDevice, with index 9, so it lands in the last slot; adding the base of 1
    // gives its ordinal, 10. An index outside the ten makes at() throw, which fails the test.
    byOrdinal.at(ordinals[i]) = reinterpret_cast<const char*>(Base() + names[i]);
  }
  EXPECT_EQ(byOrdinal, kExportsByOrdinal);
}

TEST_F(DllBinaryTest, OrdinalAndNameBindTheSameFunction) {
  for (std::size_t i = 0; i < kExportsByOrdinal.size(); ++i) {
    const WORD ordinal = static_cast<WORD>(i + 1);
    const FARPROC byName = GetProcAddress(module_.Handle(), kExportsByOrdinal[i].c_str());
    ASSERT_NE(byName, nullptr) << kExportsByOrdinal[i];
    // GetProcAddress takes an ordinal in place of the name pointer. A host linked by ordinal thus
    // reaches the same code as one that asks by name.
    EXPECT_EQ(GetProcAddress(module_.Handle(), MAKEINTRESOURCEA(ordinal)), byName) << kExportsByOrdinal[i];
  }
  // One past the last ordinal, so nothing may answer.
  EXPECT_EQ(GetProcAddress(module_.Handle(), MAKEINTRESOURCEA(11)), nullptr);
}

TEST_F(DllBinaryTest, NeedsOnlyWindowsOwnDlls) {
  const IMAGE_DATA_DIRECTORY& directory = Headers()->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  std::set<std::string> dlls;
  for (auto* descriptor = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(Base() + directory.VirtualAddress);
       descriptor->Name != 0; ++descriptor) {
    std::string name = reinterpret_cast<const char*>(Base() + descriptor->Name);
    // Windows ignores case in DLL names, and an import table may spell them either way, so they
    // are compared in capitals.
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    dlls.insert(name);
  }
  // An exact set: a DLL that is added and one that is no longer needed both fail, for instance a
  // compiler runtime that a host's machine may lack.
  EXPECT_EQ(dlls, (std::set<std::string>{"KERNEL32.DLL", "MSVCRT.DLL", "SETUPAPI.DLL", "USER32.DLL", "WINUSB.DLL"}));
  // The DLL names alone do not tell which functions are bound, so the import slot of each of these
  // calls is looked up as well.
  for (const char* call : {"CreateFileA", "DeviceIoControl", "CloseHandle", "GetLastError"}) {
    EXPECT_NE(FindImportSlot(module_.Handle(), "kernel32.dll", call), nullptr) << call;
  }
  EXPECT_NE(FindImportSlot(module_.Handle(), "user32.dll", "MessageBoxA"), nullptr);
}

// Looks up one string in the block for language 0409 and code page 04B0, the hexadecimal form of
// the 1200 in the translation entry. If the two disagree, programs that follow the translation
// entry do not find the strings. A missing string comes back as "<missing>", so the failed
// comparison shows what is wrong.
std::string VersionString(const std::vector<BYTE>& info, const char* name) {
  void* value = nullptr;
  UINT length = 0;
  const std::string path = std::string("\\StringFileInfo\\040904B0\\") + name;
  if (!VerQueryValueA(info.data(), path.c_str(), &value, &length) || value == nullptr) return "<missing>";
  return static_cast<const char*>(value);
}

TEST_F(DllBinaryTest, VersionResourceNamesTheLibrary) {
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeA(module_.Path().c_str(), &handle);
  ASSERT_GT(size, 0u);
  std::vector<BYTE> info(size);
  ASSERT_TRUE(GetFileVersionInfoA(module_.Path().c_str(), 0, size, info.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // The pointers VerQueryValueA gives point into info, so that buffer has to stay alive and
  // unchanged while they are used.
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00000001u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0x00000001u);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));

  struct Translation {
    WORD language, codePage;
  }* translation = nullptr;
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                             &length));
  // The entry may hold several pairs of language and code page; the test needs at least one and
  // reads the first.
  ASSERT_GE(length, sizeof *translation);
  EXPECT_EQ(translation->language, 0x0409);  // U.S. English
  EXPECT_EQ(translation->codePage, 1200);    // Unicode

  EXPECT_EQ(VersionString(info, "FileVersion"), "1, 0, 0, 1");
  EXPECT_EQ(VersionString(info, "ProductVersion"), "1, 0, 0, 1");
  EXPECT_EQ(VersionString(info, "FileDescription"), "qmUSB DLL");
  EXPECT_EQ(VersionString(info, "InternalName"), "qmUSB");
  EXPECT_EQ(VersionString(info, "OriginalFilename"), "qmUSB.DLL");
  EXPECT_EQ(VersionString(info, "ProductName"), "qmUSB Dynamic Link Library");
  EXPECT_NE(VersionString(info, "LegalCopyright").find("Copyright"), std::string::npos);
}

}  // namespace
}  // namespace qm520win
