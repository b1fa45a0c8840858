// The library's version information, as strings in a section of their own so that ordinary
// tools read it: readelf -p .qmusb_version libqmusb.so.1, or strings.
namespace {

[[gnu::used, gnu::section(".qmusb_version")]] const char kVersionInfo[] =
    "qmUSB version information\0"
    "FileVersion=1.0.0.1\0"
    "ProductVersion=1.0.0.1\0"
    "FileVersionText=1, 0, 0, 1\0"
    "ProductVersionText=1, 0, 0, 1\0"
    "FileDescription=qmUSB DLL\0"
    "InternalName=qmUSB\0"
    "OriginalFilename=qmUSB.DLL\0"
    "ProductName=qmUSB Dynamic Link Library\0"
    "LegalCopyright=Copyright (C) Vantrel, LLC. All rights reserved.\0"
    "Language=U.S. English, Unicode\0"
    "FileType=dynamic-link library";

}  // namespace
