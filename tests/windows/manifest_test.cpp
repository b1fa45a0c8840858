// The application manifest of every shipped program, read from the file as the loader reads
// it: one RT_MANIFEST resource, id 1, that runs the program as the invoker (without it Windows'
// installer detection asks to elevate a program named "...Update"), binds Common Controls 6,
// declares system DPI awareness and names Windows 7 to 11 as supported.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "tests/windows/support/qmusb_module.h"

namespace qm520win {
namespace {

// The programs are named at build time (QM520_SHIPPED_PROGRAMS, "a.exe,b.exe").
std::vector<std::string> ShippedPrograms() {
  // With "a.exe,b.exe" the first pass finds the comma at 5 and takes [0, 5), the second starts at
  // 6, finds none and takes the rest up to 11; start is then 12 and the loop ends.
  std::vector<std::string> names;
  std::string list = QM520_SHIPPED_PROGRAMS;
  for (std::size_t start = 0; start <= list.size();) {
    // Without a further comma find gives npos, which min cuts down to the end of the list.
    const std::size_t end = std::min(list.find(',', start), list.size());
    // Skips empty entries, so a doubled or trailing comma adds no program.
    if (end > start) names.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

// Windows passes a resource name either as a string pointer or as a small integer in the pointer's
// place. The integer must not be read as a string, so it is written as "#1" for id 1. Returning
// TRUE keeps the enumeration going, so that a second manifest would show up too.
BOOL CALLBACK CollectName(HMODULE, LPCSTR, LPSTR name, LONG_PTR param) {
  auto* ids = reinterpret_cast<std::vector<std::string>*>(param);
  ids->push_back(IS_INTRESOURCE(name) ? "#" + std::to_string(reinterpret_cast<ULONG_PTR>(name)) : name);
  return TRUE;
}

// The text between the first double quotes after `attribute=` within the first element that
// starts with `element`, or "" when there is none.
std::string AttributeOf(const std::string& xml, const std::string& element, const std::string& attribute,
                        std::size_t from = 0) {
  // This matches a prefix: "<dpiAware" also finds "<dpiAwareness", so of two such elements the one
  // that comes first in the text is used.
  const std::size_t start = xml.find("<" + element, from);
  if (start == std::string::npos) return {};
  const std::size_t end = xml.find('>', start);
  const std::string tag = xml.substr(start, end - start);
  // The leading blank keeps an attribute whose name merely ends in the wanted one from matching.
  const std::size_t at = tag.find(" " + attribute + "=\"");
  if (at == std::string::npos) return {};
  // The 3 covers the blank, the '=' and the opening quote: for "name" the match is 7 characters
  // long, 4 + 3.
  const std::size_t value = at + attribute.size() + 3;
  return tag.substr(value, tag.find('"', value) - value);
}

// The text inside the first element named `element`.
std::string TextOf(const std::string& xml, const std::string& element) {
  const std::size_t start = xml.find("<" + element);
  if (start == std::string::npos) return {};
  const std::size_t open = xml.find('>', start) + 1;
  return xml.substr(open, xml.find("</" + element, open) - open);
}

// One instance per program. The file is mapped anew for each test and Manifest() reads from that
// mapping, so it is usable only between SetUp and TearDown.
class ShippedManifest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    const std::string path = ProgramFolder() + GetParam();
    // Loaded as data, the program's code does not run and its imports are not resolved; the
    // resource calls work on such a handle.
    module_ = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module_, nullptr) << path << ": error " << GetLastError();
  }
  void TearDown() override {
    // GoogleTest calls TearDown even after a fatal failure in SetUp, so the module can be null
    // here.
    if (module_) FreeLibrary(module_);
  }
  std::string Manifest() const {
    // 24 is the number of RT_MANIFEST.
    HRSRC resource = FindResourceA(module_, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));
    if (!resource) return {};
    HGLOBAL loaded = LoadResource(module_, resource);
    // Resource data has no terminating zero, so the length has to come from SizeofResource. The
    // string is a copy and outlives the module.
    return std::string(static_cast<const char*>(LockResource(loaded)), SizeofResource(module_, resource));
  }
  HMODULE module_ = nullptr;
};

TEST_P(ShippedManifest, IsTheOneManifestResourceIdOne) {
  std::vector<std::string> ids;
  EnumResourceNamesA(module_, MAKEINTRESOURCEA(24), CollectName, reinterpret_cast<LONG_PTR>(&ids));
  // Comparing the whole list fails for a missing manifest, a second one and one under another id
  // alike.
  EXPECT_EQ(ids, std::vector<std::string>{"#1"});
  const std::string xml = Manifest();
  ASSERT_FALSE(xml.empty());
  // Position 0 is the only place this rfind may match, so it tests how the text begins: a byte
  // order mark or blank ahead of the declaration fails.
  EXPECT_EQ(xml.rfind("<?xml", 0), 0u);
  // Cuts the four characters of ".exe", so each name in the list needs that ending.
  const std::string name = GetParam().substr(0, GetParam().size() - 4);
  // The first assemblyIdentity in the text is taken, so the program's own has to stand ahead of
  // the one in its dependency.
  EXPECT_EQ(AttributeOf(xml, "assemblyIdentity", "name"), "Vantrel.QM520." + name);
}

TEST_P(ShippedManifest, RunsAsTheInvoker) {
  const std::string xml = Manifest();
  EXPECT_EQ(AttributeOf(xml, "requestedExecutionLevel", "level"), "asInvoker");
  EXPECT_EQ(AttributeOf(xml, "requestedExecutionLevel", "uiAccess"), "false");
  // Compared as literal text: other quotes or another attribute order would fail even where the
  // XML means the same.
  EXPECT_NE(xml.find("<trustInfo xmlns=\"urn:schemas-microsoft-com:asm.v3\">"), std::string::npos);
}

TEST_P(ShippedManifest, BindsCommonControlsSix) {
  const std::string xml = Manifest();
  // The searches below start here, which passes over the program's own assemblyIdentity.
  const std::size_t dependency = xml.find("<dependentAssembly>");
  ASSERT_NE(dependency, std::string::npos);
  EXPECT_EQ(AttributeOf(xml, "assemblyIdentity", "name", dependency), "Microsoft.Windows.Common-Controls");
  EXPECT_EQ(AttributeOf(xml, "assemblyIdentity", "version", dependency), "6.0.0.0");
  EXPECT_EQ(AttributeOf(xml, "assemblyIdentity", "publicKeyToken", dependency), "6595b64144ccf1df");
  EXPECT_EQ(AttributeOf(xml, "assemblyIdentity", "processorArchitecture", dependency), "*");
}

TEST_P(ShippedManifest, IsSystemDpiAware) {
  const std::string xml = Manifest();
  // Relies on dpiAware standing ahead of dpiAwareness in the manifest, because TextOf matches the
  // start of a name.
  EXPECT_EQ(TextOf(xml, "dpiAware"), "true");
  EXPECT_EQ(TextOf(xml, "dpiAwareness"), "system");
  EXPECT_EQ(AttributeOf(xml, "dpiAware", "xmlns"), "http://schemas.microsoft.com/SMI/2005/WindowsSettings");
}

TEST_P(ShippedManifest, SupportsWindowsSevenToEleven) {
  const std::string xml = Manifest();
  std::vector<std::string> ids;
  // Going on from at + 1 leaves the element just read behind; searching from at would find it
  // again without end.
  for (std::size_t at = xml.find("<supportedOS"); at != std::string::npos; at = xml.find("<supportedOS", at + 1)) {
    ids.push_back(AttributeOf(xml, "supportedOS", "Id", at));
  }
  // A vector compares order and repeats too, so the manifest has to list the ids just as here,
  // each once.
  EXPECT_EQ(ids, (std::vector<std::string>{
                     "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // Windows 7
                     "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // Windows 8
                     "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // Windows 8.1
                     "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // Windows 10 and 11
                 }));
}

INSTANTIATE_TEST_SUITE_P(Programs, ShippedManifest, ::testing::ValuesIn(ShippedPrograms()),
                         [](const auto& info) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so "qm520.exe" becomes "qm520_exe". Two programs that differ
                           // only in punctuation would clash.
                           std::string name = info.param;
                           for (char& c : name) {
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace qm520win
