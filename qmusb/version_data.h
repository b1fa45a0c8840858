/* The library's version information, the one source of both forms: the Windows VERSIONINFO
 * resource (qmusb.rc) and the version section of the Linux build (version_info.cpp). Plain
 * preprocessor definitions, so that the resource compiler reads them too. */
#ifndef QMUSB_VERSION_DATA_H
#define QMUSB_VERSION_DATA_H

#define QMUSB_VERSION_MAJOR 1
#define QMUSB_VERSION_MINOR 0
#define QMUSB_VERSION_PATCH 0
#define QMUSB_VERSION_BUILD 1
#define QMUSB_VERSION_DOTTED "1.0.0.1"
#define QMUSB_VERSION_TEXT "1, 0, 0, 1"

#define QMUSB_FILE_DESCRIPTION "qmUSB DLL"
#define QMUSB_INTERNAL_NAME "qmUSB"
#define QMUSB_ORIGINAL_FILENAME "qmUSB.DLL"
#define QMUSB_PRODUCT_NAME "qmUSB Dynamic Link Library"
#define QMUSB_COMPANY_NAME "Vantrel, LLC."
#define QMUSB_LEGAL_COPYRIGHT "Copyright (C) Vantrel, LLC. All rights reserved."

/* U.S. English (0x0409), Unicode (code page 1200). */
#define QMUSB_VERSION_LANGUAGE 0x0409
#define QMUSB_VERSION_CODEPAGE 1200
#define QMUSB_VERSION_BLOCK "040904B0"

#endif /* QMUSB_VERSION_DATA_H */
