// libqmusb as host programs and the Windows build see it: the dynamic symbol table, the export
// definitions, the version information, and what loading it brings into a process.
#include <dlfcn.h>
#include <link.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The order counts: the entry at index i must have ordinal i + 1 in the definition file, so qmZero
// at index 3 is ordinal 4.
const std::vector<std::string> kExports = {"qmEcho",   "qmQuery",  "qmReset",    "qmZero",
                                           "qmStepDn", "qmStepUp", "qmGoto",     "qmWrEeprom",
                                           "qmRdEeprom", "qmDevice"};

// Error output is merged in, so a missing tool explains itself in the failure message. If the
// command cannot be started the result is empty, and each caller has an expectation that fails on
// that.
std::string OutputOf(const std::string& command) {
  std::string output;
  if (FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    pclose(pipe);
  }
  return output;
}

// An unreadable file gives an empty string, which the ordinal test reports as a wrong number of
// entries.
std::string ReadText(const char* path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::set<std::string> LoadedObjects() {
  std::set<std::string> names;
  // The callback has to be a plain function pointer, so the lambda captures nothing and receives
  // the set through the data argument. Returning 0 continues the walk; any other value would end
  // it.
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) {
        if (info->dlpi_name != nullptr) static_cast<std::set<std::string>*>(data)->insert(info->dlpi_name);
        return 0;
      },
      &names);
  return names;
}

bool AnyQt(const std::set<std::string>& objects) {
  for (const auto& name : objects) {
    if (name.find("libQt") != std::string::npos) return true;
  }
  return false;
}

TEST(LibraryBoundary, DynamicSymbolTableHoldsExactlyTheTenCommands) {
  const std::string listing = OutputOf(std::string("nm -D --defined-only ") + QMUSB_LIBRARY);
  std::set<std::string> defined;
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string address, kind, name;
    // Lines with fewer than three fields are not symbols and are skipped. Comparing whole sets
    // then catches a stray export as well as a missing one.
    if (fields >> address >> kind >> name) defined.insert(name);
  }
  EXPECT_EQ(defined, std::set<std::string>(kExports.begin(), kExports.end())) << listing;
}

TEST(LibraryBoundary, ExportDefinitionsGiveOrdinalsOneToTen) {
  const std::string def = ReadText(QMUSB_DEF_FILE);
  std::map<int, std::string> byOrdinal;
  std::istringstream lines(def);
  for (std::string line; std::getline(lines, line);) {
    // An entry is "name @ordinal" and nothing more.
    std::istringstream fields(line);
    std::string name, ordinal, rest;
    if (!(fields >> name >> ordinal) || (fields >> rest)) continue;
    // Keeps std::stoi from throwing on a bare "@" or on letters. From "qmZero @4" the name is
    // stored under 4.
    if (ordinal.size() < 2 || ordinal[0] != '@' ||
        ordinal.find_first_not_of("0123456789", 1) != std::string::npos) {
      continue;
    }
    byOrdinal[std::stoi(ordinal.substr(1))] = name;
  }
  // An ordinal used twice overwrites its first entry, so it shows up here as a count below ten.
  ASSERT_EQ(byOrdinal.size(), kExports.size()) << def;
  for (std::size_t i = 0; i < kExports.size(); ++i) {
    EXPECT_EQ(byOrdinal[static_cast<int>(i + 1)], kExports[i]) << "ordinal " << i + 1;
  }
}

TEST(LibraryBoundary, LoadingItBindsTheCommandsAndBringsNoQt) {
  // Must precede the load: if the test program had brought in Qt itself, the check after loading
  // could not tell whose it was.
  ASSERT_FALSE(AnyQt(LoadedObjects()));
  // RTLD_NOW resolves function symbols at once, so an unresolved one fails here and not at its
  // first call.
  void* library = dlopen(QMUSB_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  for (const auto& name : kExports) EXPECT_NE(dlsym(library, name.c_str()), nullptr) << name;
  EXPECT_EQ(dlsym(library, "g_hDriver"), nullptr) << "the driver handle is the library's own";
  EXPECT_EQ(dlsym(library, "g_szLinkName"), nullptr) << "the link name is the library's own";
  // Taken while the library is still open, since closing it may unload its dependencies too.
  const auto objects = LoadedObjects();
  EXPECT_FALSE(AnyQt(objects));
  bool frameworkCore = false;
  for (const auto& name : objects) frameworkCore |= name.find("libqmafx.so.1") != std::string::npos;
  EXPECT_TRUE(frameworkCore) << "messages go through the framework's shared core";
  dlclose(library);
}

TEST(LibraryBoundary, VersionInformationIsReadableWithReadelf) {
  const std::string strings = OutputOf(std::string("readelf -p .qmusb_version ") + QMUSB_LIBRARY);
  for (const char* text : {"FileVersion=1.0.0.1", "ProductVersion=1.0.0.1",
                           "FileVersionText=1, 0, 0, 1", "FileDescription=qmUSB DLL",
                           "InternalName=qmUSB", "OriginalFilename=qmUSB.DLL",
                           "ProductName=qmUSB Dynamic Link Library", "LegalCopyright=Copyright"}) {
    EXPECT_NE(strings.find(text), std::string::npos) << text << "\n" << strings;
  }
  const std::string dynamic = OutputOf(std::string("readelf -d ") + QMUSB_LIBRARY);
  EXPECT_NE(dynamic.find("Library soname: [libqmusb.so.1]"), std::string::npos) << dynamic;
  // This sees the library's direct dependencies; the loading test also covers those that come in
  // through others.
  EXPECT_EQ(dynamic.find("libQt"), std::string::npos) << dynamic;
}

}  // namespace
