// The library's version information, as strings in a section of their own so that ordinary
// tools read it: readelf -p .qmusb_version libqmusb.so.1, or strings. The Windows build carries
// the same data as its VERSIONINFO resource (qmusb.rc).
#include "qmusb/version_data.h"

namespace {

[[gnu::used, gnu::section(".qmusb_version")]] const char kVersionInfo[] =
    "qmUSB version information\0"
    "FileVersion=" QMUSB_VERSION_DOTTED "\0"
    "ProductVersion=" QMUSB_VERSION_DOTTED "\0"
    "FileVersionText=" QMUSB_VERSION_TEXT "\0"
    "ProductVersionText=" QMUSB_VERSION_TEXT "\0"
    "CompanyName=" QMUSB_COMPANY_NAME "\0"
    "FileDescription=" QMUSB_FILE_DESCRIPTION "\0"
    "InternalName=" QMUSB_INTERNAL_NAME "\0"
    "OriginalFilename=" QMUSB_ORIGINAL_FILENAME "\0"
    "ProductName=" QMUSB_PRODUCT_NAME "\0"
    "LegalCopyright=" QMUSB_LEGAL_COPYRIGHT "\0"
    "Language=U.S. English, Unicode\0"
    "FileType=dynamic-link library";

}  // namespace
