// The program's version resource as "Name=Value" entries. On ELF systems it lives in a named
// section of the program file, so that ordinary tools read it from the installed program
// (`readelf -p afx_versioninfo PROGRAM`); a Windows build compiles the same entries into its
// VERSIONINFO resource.
#pragma once

#include <string>
#include <vector>

#define AFX_VERSIONINFO_SECTION __attribute__((section("afx_versioninfo"), used))
// The entries of the running program's version resource, empty when it has none.
std::vector<std::string> AfxReadVersionInfo();
