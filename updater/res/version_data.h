/* The updater's version information, the one source of both forms: the Windows VERSIONINFO
 * resource (Qm520FirmwareUpdate.rc) and the version section of the Linux build
 * (version_info.cpp). Plain preprocessor definitions, so that the resource compiler reads
 * them too. */
#ifndef QM520_UPDATER_VERSION_DATA_H
#define QM520_UPDATER_VERSION_DATA_H

#define QM520_UPDATER_VERSION_MAJOR 1
#define QM520_UPDATER_VERSION_MINOR 0
#define QM520_UPDATER_VERSION_PATCH 0
#define QM520_UPDATER_VERSION_BUILD 1
#define QM520_UPDATER_VERSION_DOTTED "1.0.0.1"
#define QM520_UPDATER_VERSION_TEXT "1, 0, 0, 1"

#define QM520_UPDATER_FILE_DESCRIPTION "Qm520FirmwareUpdate MFC Application"
#define QM520_UPDATER_INTERNAL_NAME "Qm520FirmwareUpdate"
#define QM520_UPDATER_ORIGINAL_FILENAME "Qm520FirmwareUpdate.EXE"
#define QM520_UPDATER_PRODUCT_NAME "Qm520FirmwareUpdate Application"
#define QM520_UPDATER_COMPANY_NAME "Vantrel, LLC."
#define QM520_UPDATER_LEGAL_COPYRIGHT "Copyright (C) Vantrel, LLC. All rights reserved."

/* U.S. English (0x0409), Unicode (code page 1200); a debug build flag; an application. */
#define QM520_UPDATER_VERSION_LANGUAGE 0x0409
#define QM520_UPDATER_VERSION_CODEPAGE 1200
#define QM520_UPDATER_VERSION_BLOCK "040904B0"

#endif /* QM520_UPDATER_VERSION_DATA_H */
