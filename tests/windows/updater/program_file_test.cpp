// The shipped Qm520FirmwareUpdate.exe as a file: it needs only Windows' own DLLs and qmUSB.dll,
// from which it imports qmQuery by ordinal 2 alone, and its VERSIONINFO resource carries the
// updater's version and strings.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/windows/support/qmusb_module.h"

namespace qm520win {
namespace {

std::string ProgramPath() { return ProgramFolder() + "Qm520FirmwareUpdate.exe"; }

// The lambda takes unsigned char because std::toupper is undefined for negative values, which a
// plain char above 127 could be.
std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

struct Import {
  std::string dll;
  std::vector<std::string> names;  // "#N" for an import by ordinal
};

// The import table of a PE file, read from the file itself.
std::vector<Import> ImportsOf(const std::string& path) {
  // Binary mode keeps every byte, so the file offsets in the headers hold as indexes into the
  // buffer.
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(file.data());
  // IMAGE_NT_HEADERS and IMAGE_THUNK_DATA take the bitness of the test's own build, so the program
  // read here must have the same one.
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(file.data() + dos->e_lfanew);
  const IMAGE_SECTION_HEADER* sections = IMAGE_FIRST_SECTION(nt);
  // The headers give addresses relative to the loaded image, but the buffer has the file's layout,
  // so each address is moved by its section's offset. With VirtualAddress 0x2000 and
  // PointerToRawData 0x800, 0x2010 becomes offset 0x810. The pointers reach into the buffer, so
  // names are copied into strings before it goes.
  const auto at = [&](DWORD rva) -> const char* {
    for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i) {
      const IMAGE_SECTION_HEADER& s = sections[i];
      // Either size can be the larger: the raw one is padded to the file alignment, the virtual
      // one may cover a zero-filled tail.
      if (rva >= s.VirtualAddress && rva < s.VirtualAddress + std::max(s.Misc.VirtualSize, s.SizeOfRawData)) {
        return file.data() + s.PointerToRawData + (rva - s.VirtualAddress);
      }
    }
    // Null for an address in no section; both loops below stop on it.
    return nullptr;
  };
  std::vector<Import> imports;
  const DWORD tableRva = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
  // The table has no count: a descriptor with a zero Name ends it.
  for (auto* descriptor = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(at(tableRva));
       descriptor && descriptor->Name; ++descriptor) {
    Import import{at(descriptor->Name), {}};
    // The loader overwrites FirstThunk's table with addresses, so the untouched lookup table is
    // preferred; a linker may leave that one out as 0.
    const DWORD thunks = descriptor->OriginalFirstThunk ? descriptor->OriginalFirstThunk : descriptor->FirstThunk;
    for (auto* thunk = reinterpret_cast<const IMAGE_THUNK_DATA*>(at(thunks)); thunk && thunk->u1.AddressOfData;
         ++thunk) {
      // The top bit marks an import by ordinal, with the number in the low 16 bits: 0x80000002 in
      // a 32-bit file gives "#2". Otherwise the value is the address of a hint followed by the
      // name.
      if (IMAGE_SNAP_BY_ORDINAL(thunk->u1.Ordinal)) {
        import.names.push_back("#" + std::to_string(IMAGE_ORDINAL(thunk->u1.Ordinal)));
      } else {
        import.names.push_back(
            reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(at(static_cast<DWORD>(thunk->u1.AddressOfData)))->Name);
      }
    }
    imports.push_back(import);
  }
  return imports;
}

TEST(ProgramFile, ImportsQmQueryByOrdinalTwoAloneAndOnlyWindowsOwnDlls) {
  const std::vector<Import> imports = ImportsOf(ProgramPath());
  ASSERT_FALSE(imports.empty());
  std::vector<std::string> dlls;
  for (const Import& import : imports) {
    // DLL names are compared without case, since Windows ignores it and linkers differ in what
    // they store.
    const std::string dll = Upper(import.dll);
    if (dll == "QMUSB.DLL") {
      EXPECT_EQ(import.names, std::vector<std::string>{"#2"});
    } else {
      dlls.push_back(dll);
    }
  }
  // Sorting makes the linker's order irrelevant, while a DLL listed twice still fails the
  // comparison.
  std::sort(dlls.begin(), dlls.end());
  // GDI32: the dialog font's metrics at 96 DPI, for the layout at other DPIs.
  EXPECT_EQ(dlls, (std::vector<std::string>{"COMCTL32.DLL", "GDI32.DLL", "KERNEL32.DLL", "MSVCRT.DLL", "SETUPAPI.DLL",
                                              "USER32.DLL", "WINUSB.DLL"}));
  // The loop above checks nothing when the library is not imported at all; this count demands
  // exactly one entry.
  EXPECT_EQ(std::count_if(imports.begin(), imports.end(), [](const Import& i) { return Upper(i.dll) == "QMUSB.DLL"; }),
            1);
}

std::string VersionString(const std::vector<char>& info, const char* name) {
  void* value = nullptr;
  UINT length = 0;
  const std::string path = std::string("\\StringFileInfo\\040904B0\\") + name;
  // A missing string comes back empty, so the caller's comparison fails instead of reading a null
  // pointer.
  if (!VerQueryValueA(info.data(), path.c_str(), &value, &length) || length == 0) return {};
  // The length counts the terminating null: "1, 0, 0, 1" is reported as 11 and returned as 10
  // characters.
  return std::string(static_cast<const char*>(value), length - 1);
}

TEST(ProgramFile, VersionResourceNamesTheUpdater) {
  const std::string path = ProgramPath();
  const DWORD size = GetFileVersionInfoSizeA(path.c_str(), nullptr);
  ASSERT_GT(size, 0u);
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, info.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // The pointer received leads into info, which must stay alive and unchanged while fixed is read.
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
  // Each half packs two 16-bit numbers, high word first: 0x00010000 and 0x00000001 together read
  // 1.0.0.1.
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00000001u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0x00000001u);
  EXPECT_TRUE(fixed->dwFileFlags & VS_FF_DEBUG);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
  EXPECT_EQ(VersionString(info, "FileDescription"), "Qm520FirmwareUpdate MFC Application");
  EXPECT_EQ(VersionString(info, "FileVersion"), "1, 0, 0, 1");
  EXPECT_EQ(VersionString(info, "InternalName"), "Qm520FirmwareUpdate");
  EXPECT_EQ(VersionString(info, "OriginalFilename"), "Qm520FirmwareUpdate.EXE");
  EXPECT_EQ(VersionString(info, "ProductName"), "Qm520FirmwareUpdate Application");
  EXPECT_EQ(VersionString(info, "ProductVersion"), "1, 0, 0, 1");
  EXPECT_NE(VersionString(info, "LegalCopyright").find("Vantrel, LLC."), std::string::npos);
}

}  // namespace
}  // namespace qm520win
