// Resource ids of the updater: dialogs, menu, strings, icons, controls and commands.
#pragma once

#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_QM520FIRMWAREUPDATE_DIALOG 102
#define IDR_MAINFRAME 128
#define IDI_ABOUT 130
#define IDR_MENU1 131
#define IDD_HELP 132

#define IDC_UPDATE 1000
#define IDC_FIRMWARE_VERSION 1001
#define IDC_UPDATE_VERSION 1002
#define IDC_STATUS 1003
#define IDC_PROGRESS1 1008
#define IDC_VENDOR_NAME 90210

#define ID_FILE_EXIT 32771
#define ID_HELP_ABOUT 32772
#define ID_HELP_HELP 32774
#define ID_ACTION_UPDATE 32775
#define ID_ACTION_CHECKDEVICE 32776

// The system-menu item for the About box; system commands keep their low four bits clear.
#define IDM_ABOUTBOX 0x0010
