// Resources and window classes the framework tests run: a dialog with a menu, every kind of
// control, handlers that record what reached them, and an application object.
#pragma once

#include <functional>
#include <vector>

#include "platform/ui/afxwin.h"
#include "platform/ui/qt/afx_qt.h"

enum : UINT {
  IDD_TEST = 500,
  IDD_NESTED = 520,
  IDR_TEST_MENU = 510,
  IDI_TEST = 700,
  IDS_TEST_ABOUT = 701,
  IDC_RUN = 600,
  IDC_AMPERSAND = 601,
  IDC_NOPREFIX = 602,
  IDC_BAR = 603,
  IDC_ICON = 604,
  IDC_THROW = 605,
  ID_TEST_OPEN = 40001,
  ID_TEST_EXIT = 40002,
  ID_TEST_THROW = 40003,
  ID_TEST_APP_ONLY = 40009,
  IDM_TEST_ABOUT = 0x0010,
};

// What reached the test windows, in order.
struct HandlerLog {
  std::vector<UINT> commands;
  std::vector<UINT> systemCommands;
  std::vector<DWORD> helpTopics;
  int initCount = 0;
  void Clear() { *this = HandlerLog{}; }
};
HandlerLog& Log();

class CTestApp : public CWinApp {
 public:
  void WinHelp(DWORD data, UINT command) override;

 protected:
  void OnAppOnly();
  DECLARE_MESSAGE_MAP()
};

class CTestDialog : public CDialog {
 public:
  explicit CTestDialog(UINT templateId = IDD_TEST, CWnd* parent = nullptr) : CDialog(templateId, parent) {}
  // Runs inside OnInitDialog, after the framework's own initialisation.
  std::function<void(CTestDialog&)> onInit;
  // Run by the Run button / command 600.
  std::function<void(CTestDialog&)> onRun;
  bool reachedAfterThrow = false;
  CProgressCtrl m_bar;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* exchange) override;
  void OnRun();
  void OnOpen();
  void OnThrow();
  void OnSysCommand(UINT id, LPARAM lParam);
  DECLARE_MESSAGE_MAP()
};

// Overrides one command of its base's table and leaves the others to it.
class CDerivedTestDialog : public CTestDialog {
 public:
  using CTestDialog::CTestDialog;

 protected:
  void OnOpenDerived();
  DECLARE_MESSAGE_MAP()
};
