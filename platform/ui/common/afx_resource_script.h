// Writes the registered resource tables as a Windows resource script, so that a Windows build
// of a program gets its dialogs, menus, string table and icons as real resources from the same
// data the other backends read: dialogs as DIALOGEX (which the Win32 backend's DoModal runs),
// menus as MENU, strings as STRINGTABLE, icons (XPM data) as .ico files that the script names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/common/afx_resources.h"

// An .ico file with one 32-bit-aligned 24-bit image and its transparency mask, from XPM data
// whose colours are "#RRGGBB" or "None". Empty when the data cannot be read.
std::vector<std::uint8_t> AfxIconFileFromXpm(const char* const* xpm);

// A string as a resource-script literal: quotes doubled, control characters escaped.
std::string AfxResourceScriptString(const char* text);

// The script for the tables; icon id N is named as iconFolder + "/icon_N.ico".
std::string AfxResourceScript(const std::vector<const AfxResourceTable*>& tables, const std::string& iconFolder);
