// The updater's version resource (U.S. English, Unicode strings; debug build flag; an
// application), kept in the program file's "afx_versioninfo" section:
//   readelf -p afx_versioninfo Qm520FirmwareUpdate
#include "platform/ui/common/afx_versioninfo.h"

AFX_VERSIONINFO_SECTION extern const char kQm520FirmwareUpdateVersionInfo[] =
    "FILEVERSION=1.0.0.1\0"
    "PRODUCTVERSION=1.0.0.1\0"
    "FILEFLAGS=VS_FF_DEBUG\0"
    "FILETYPE=VFT_APP\0"
    "Translation=0x0409 (U.S. English), 1200 (Unicode)\0"
    "FileDescription=Qm520FirmwareUpdate MFC Application\0"
    "FileVersion=1, 0, 0, 1\0"
    "InternalName=Qm520FirmwareUpdate\0"
    "LegalCopyright=Copyright (C) Vantrel, LLC. All rights reserved.\0"
    "OriginalFilename=Qm520FirmwareUpdate.EXE\0"
    "ProductName=Qm520FirmwareUpdate Application\0"
    "ProductVersion=1, 0, 0, 1\0";
