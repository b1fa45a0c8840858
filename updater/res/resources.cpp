// The updater's resources: dialogs 100, 102 and 132, menu 131, the string table and icons 128
// and 130. Positions and sizes are in dialog units.
#include "platform/ui/common/afx_resources.h"
#include "updater/res/about_icon.xpm"
#include "updater/res/main_icon.xpm"
#include "updater/resource.h"

namespace {

// The controls of all three dialogs start from these flags; a control without WS_VISIBLE would be
// created hidden.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
// DS_SETFONT goes with the typeface and point size that each template names. WS_VISIBLE is not in
// the shared set: the main dialog adds it for itself.
constexpr DWORD kDialogFrame = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;

// The texts and the icon share IDC_STATIC, so code can't address one of them by id. SS_NOPREFIX
// makes an ampersand in the program's name show as itself instead of underlining the next letter.
// The button's id is IDOK, which CDialog closes on by default, so CAboutDlg needs no handler of
// its own.
const AfxDialogTemplate kAboutBox{
    IDD_ABOUTBOX, "About Qm520FirmwareUpdate", kDialogFrame, 0, 0, 0, 235, 55, "MS Sans Serif", 8, 0,
    {
        {IDC_STATIC, AfxControlKind::StaticIcon, "", kChild | SS_ICON, 11, 17, 20, 20, IDI_ABOUT},
        {IDC_STATIC, AfxControlKind::Static, "Qm520FirmwareUpdate Version 1.0", kChild | SS_LEFT | SS_NOPREFIX,
         40, 10, 119, 8},
        {IDC_STATIC, AfxControlKind::Static, "Copyright (C) Vantrel, LLC.", kChild | SS_LEFT, 40, 25, 119, 8},
        {IDOK, AfxControlKind::PushButton, "OK", kChild | BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP, 178, 7, 50,
         14},
    }};

// The order of the controls is the tab order: Cancel comes first and so gets the focus when
// OnInitDialog returns TRUE. The version and status texts start empty because OnInitDialog fills
// them. The "1.2" is fixed text here, not read from the image, so the two must be changed
// together. IDC_PROGRESS1 has to stay in the template, since DoDataExchange binds m_progress to
// it.
const AfxDialogTemplate kMainDialog{
    IDD_QM520FIRMWAREUPDATE_DIALOG, "Qm520FirmwareUpdate", kDialogFrame | WS_VISIBLE, WS_EX_APPWINDOW, 0, 0,
    142, 127, "MS Sans Serif", 8, IDR_MENU1,
    {
        {IDCANCEL, AfxControlKind::PushButton, "Cancel", kChild | BS_PUSHBUTTON | WS_TABSTOP, 79, 98, 50, 14},
        {IDC_UPDATE, AfxControlKind::PushButton, "Update", kChild | BS_PUSHBUTTON | WS_TABSTOP, 14, 98, 50, 14},
        {IDC_FIRMWARE_VERSION, AfxControlKind::Static, "", kChild | SS_LEFT | WS_GROUP, 16, 39, 109, 9},
        {IDC_UPDATE_VERSION, AfxControlKind::Static, "Update Firmware Version 1.2", kChild | SS_LEFT | WS_GROUP,
         16, 52, 109, 9},
        {IDC_STATUS, AfxControlKind::Static, "", kChild | SS_LEFT | WS_GROUP, 16, 66, 109, 9},
        {IDC_PROGRESS1, AfxControlKind::ProgressBar, "Progress1", kChild, 13, 86, 115, 7},
    }};

// One paragraph broken by hand over five controls, each 10 units high, with tops at 15, 25, 35, 45
// and 55. The last ends at 65, just above the button at 69, so a sixth line would need a taller
// box. The word split at "down-" goes on in the next control, so a change of wording means
// breaking the lines anew.
const AfxDialogTemplate kHelpBox{
    IDD_HELP, "Help", kDialogFrame, 0, 0, 0, 186, 90, "MS Sans Serif", 8, 0,
    {
        {IDOK, AfxControlKind::PushButton, "OK", kChild | BS_DEFPUSHBUTTON | WS_TABSTOP, 129, 69, 50, 14},
        {IDC_STATIC, AfxControlKind::Static, "This program will update the firmware on your ", kChild | SS_LEFT,
         14, 15, 152, 10},
        {IDC_STATIC, AfxControlKind::Static, "QM520-USB Controller. No DC Power is required", kChild | SS_LEFT,
         14, 25, 152, 10},
        {IDC_STATIC, AfxControlKind::Static, "to download the latest firmware. After down-", kChild | SS_LEFT, 14,
         35, 152, 10},
        {IDC_STATIC, AfxControlKind::Static, "loading the firmware, turn off power and unplug", kChild | SS_LEFT,
         14, 45, 152, 10},
        {IDC_STATIC, AfxControlKind::Static, "the USB cable. ", kChild | SS_LEFT, 14, 55, 152, 10},
    }};

// "&Update" carries the right-justify flag, which does nothing inside a drop-down.
const AfxMenuTemplate kMainMenu{
    IDR_MENU1,
    {
        {MF_POPUP, 0, "&File", {{MF_STRING, ID_FILE_EXIT, "E&xit", {}}}},
        {MF_POPUP,
         0,
         "&Action",
         {{MF_STRING | MF_HELP, ID_ACTION_UPDATE, "&Update", {}},
          {MF_STRING, ID_ACTION_CHECKDEVICE, "&Check Device", {}}}},
        {MF_POPUP,
         0,
         "&Help",
         {{MF_STRING, ID_HELP_HELP, "H&elp", {}}, {MF_SEPARATOR, 0, "", {}}, {MF_STRING, ID_HELP_ABOUT, "A&bout", {}}}},
    }};

// The command prompts are part of the table although the dialog never shows them.
const AfxResourceTable kResources{
    {&kAboutBox, &kMainDialog, &kHelpBox},
    {&kMainMenu},
    {
        {IDS_ABOUTBOX, "&About Qm520FirmwareUpdate..."},
        {ID_FILE_EXIT, "Quit Program"},
        {ID_HELP_ABOUT, "About"},
        {ID_HELP_HELP, "Help"},
        {ID_ACTION_UPDATE, "Update Firmware"},
        {ID_ACTION_CHECKDEVICE, "Check Firmware Version"},
    },
    {{IDR_MAINFRAME, kMainIconXpm}, {IDI_ABOUT, kAboutIconXpm}},
};

// Defined after kResources because objects in one source file are initialized in order of
// definition; placed above it, this would be given a table not yet built. The order against static
// objects of other source files is not fixed.
const AfxResourceRegistration kRegistration(kResources);

}  // namespace
