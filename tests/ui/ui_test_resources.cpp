/*
 * Supplies the data and handler bodies that the framework tests run. The dialog templates, menu,
 * string and icon are plain constants joined in one table, which a static object registers during
 * start-up, so that a dialog can then be opened by its template id. Handlers note what they
 * receive in one shared log, and a test reads it afterwards; entries pile up across windows until
 * the log is cleared.
 */
#include "tests/ui/ui_test_resources.h"

namespace {

/* XPM */
const char* const kTestIcon[] = {
    "4 4 2 1", ". c #FF0000", "# c #0000FF", ".##.", "#..#", "#..#", ".##.",
};

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr DWORD kFrame = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;

// The two left-aligned texts differ in prefix handling: "A && B &C" is drawn as "A & B C" with the
// C underlined, while SS_NOPREFIX keeps the ampersand of "Save &As" as it stands. Throw has no
// WS_TABSTOP.
const AfxDialogTemplate kTestDialog{
    IDD_TEST, "Test Dialog", kFrame, 0, 0, 0, 200, 100, "MS Sans Serif", 8, IDR_TEST_MENU,
    {
        {IDOK, AfxControlKind::PushButton, "OK", kChild | BS_DEFPUSHBUTTON | WS_TABSTOP, 140, 10, 50, 14},
        {IDC_AMPERSAND, AfxControlKind::Static, "A && B &C", kChild | SS_LEFT, 10, 10, 100, 8},
        {IDCANCEL, AfxControlKind::PushButton, "Cancel", kChild | WS_TABSTOP, 140, 30, 50, 14},
        {IDC_NOPREFIX, AfxControlKind::Static, "Save &As", kChild | SS_LEFT | SS_NOPREFIX, 10, 22, 100, 8},
        {IDC_RUN, AfxControlKind::PushButton, "&Run", kChild | WS_TABSTOP, 140, 50, 50, 14},
        {IDC_THROW, AfxControlKind::PushButton, "Throw", kChild, 140, 70, 50, 14},
        {IDC_BAR, AfxControlKind::ProgressBar, "", kChild, 10, 40, 100, 7},
        {IDC_ICON, AfxControlKind::StaticIcon, "", kChild | SS_ICON, 10, 60, 20, 20, IDI_TEST},
    }};

// No OK button and no default push button.
const AfxDialogTemplate kNestedDialog{
    IDD_NESTED, "Nested", kFrame, 0, 0, 0, 100, 40, "MS Sans Serif", 8, 0,
    {
        {IDC_RUN, AfxControlKind::PushButton, "&Run", kChild | WS_TABSTOP, 10, 10, 50, 14},
    }};

const AfxMenuTemplate kTestMenu{
    IDR_TEST_MENU,
    {
        {MF_POPUP,
         0,
         "&File",
         {{MF_STRING, ID_TEST_OPEN, "&Open", {}}, {MF_SEPARATOR, 0, "", {}}, {MF_STRING, ID_TEST_EXIT, "E&xit", {}}}},
        {MF_POPUP, 0, "&Tools", {{MF_STRING | MF_HELP, ID_TEST_THROW, "&Throw", {}}}},
    }};

const AfxResourceTable kTable{
    {&kTestDialog, &kNestedDialog},
    {&kTestMenu},
    {{IDS_TEST_ABOUT, "&About Test..."}},
    {{IDI_TEST, kTestIcon}},
};

// Must stay below the table and the templates: objects in one source file are initialised from top
// to bottom.
const AfxResourceRegistration kRegistration(kTable);

}  // namespace

HandlerLog& Log() {
  static HandlerLog log;
  return log;
}

BEGIN_MESSAGE_MAP(CTestApp, CWinApp)
  ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
  ON_COMMAND(ID_TEST_APP_ONLY, &CTestApp::OnAppOnly)
END_MESSAGE_MAP()

void CTestApp::WinHelp(DWORD data, UINT command) {
  Log().helpTopics.push_back(data);
  CWinApp::WinHelp(data, command);
}

void CTestApp::OnAppOnly() { Log().commands.push_back(ID_TEST_APP_ONLY); }

BEGIN_MESSAGE_MAP(CTestDialog, CDialog)
  ON_WM_SYSCOMMAND()
  ON_BN_CLICKED(IDC_RUN, &CTestDialog::OnRun)
  ON_BN_CLICKED(IDC_THROW, &CTestDialog::OnThrow)
  ON_COMMAND(ID_TEST_OPEN, &CTestDialog::OnOpen)
  ON_COMMAND(ID_TEST_THROW, &CTestDialog::OnThrow)
END_MESSAGE_MAP()

BOOL CTestDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  ++Log().initCount;
  if (CMenu* systemMenu = GetSystemMenu(FALSE)) {
    systemMenu->AppendMenu(MF_SEPARATOR);
    systemMenu->AppendMenu(MF_STRING, IDM_TEST_ABOUT, AfxLoadString(IDS_TEST_ABOUT).c_str());
  }
  if (onInit) onInit(*this);
  return TRUE;
}

void CTestDialog::DoDataExchange(CDataExchange* exchange) {
  CDialog::DoDataExchange(exchange);
  // The nested template has no IDC_BAR control to bind.
  if (GetTemplateId() == IDD_TEST) DDX_Control(exchange, IDC_BAR, m_bar);
}

void CTestDialog::OnRun() {
  Log().commands.push_back(IDC_RUN);
  if (onRun) onRun(*this);
}

void CTestDialog::OnOpen() { Log().commands.push_back(ID_TEST_OPEN); }

// A file read deep inside a command fails.
static void ReadImage() { throw CFileException(CFileException::fileNotFound, "QM520I2.iic"); }

void CTestDialog::OnThrow() {
  // Logged first, because the exception leaves this function and the assignment below is not
  // reached. The button and the menu command both log ID_TEST_THROW.
  Log().commands.push_back(ID_TEST_THROW);
  ReadImage();
  reachedAfterThrow = true;
}

void CTestDialog::OnSysCommand(UINT id, LPARAM lParam) {
  Log().systemCommands.push_back(id);
  // The low four bits are masked off, so 0x0012 also counts as the About item. That item is logged
  // but not passed to the base.
  if ((id & 0xFFF0) != IDM_TEST_ABOUT) CDialog::OnSysCommand(id, lParam);
}

// ID_TEST_OPEN logs 41001 here where the base logs 40001, which tells the two handlers apart.
BEGIN_MESSAGE_MAP(CDerivedTestDialog, CTestDialog)
  ON_COMMAND(ID_TEST_OPEN, &CDerivedTestDialog::OnOpenDerived)
END_MESSAGE_MAP()

void CDerivedTestDialog::OnOpenDerived() { Log().commands.push_back(ID_TEST_OPEN + 1000); }
