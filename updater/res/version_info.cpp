// The updater's version resource (U.S. English, Unicode strings; debug build flag; an
// application), kept in the program file's "afx_versioninfo" section:
//   readelf -p afx_versioninfo Qm520FirmwareUpdate
// The Windows build puts the same data into its VERSIONINFO resource.
#include "platform/ui/common/afx_versioninfo.h"
#include "updater/res/version_data.h"

AFX_VERSIONINFO_SECTION extern const char kQm520FirmwareUpdateVersionInfo[] =
    "FILEVERSION=" QM520_UPDATER_VERSION_DOTTED "\0"
    "PRODUCTVERSION=" QM520_UPDATER_VERSION_DOTTED "\0"
    "FILEFLAGS=VS_FF_DEBUG\0"
    "FILETYPE=VFT_APP\0"
    "Translation=0x0409 (U.S. English), 1200 (Unicode)\0"
    "CompanyName=" QM520_UPDATER_COMPANY_NAME "\0"
    "FileDescription=" QM520_UPDATER_FILE_DESCRIPTION "\0"
    "FileVersion=" QM520_UPDATER_VERSION_TEXT "\0"
    "InternalName=" QM520_UPDATER_INTERNAL_NAME "\0"
    "LegalCopyright=" QM520_UPDATER_LEGAL_COPYRIGHT "\0"
    "OriginalFilename=" QM520_UPDATER_ORIGINAL_FILENAME "\0"
    "ProductName=" QM520_UPDATER_PRODUCT_NAME "\0"
    "ProductVersion=" QM520_UPDATER_VERSION_TEXT "\0";
