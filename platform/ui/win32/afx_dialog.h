// CDialog: a window built from a dialog template and run modally by the dialog manager
// (DialogBoxIndirectParam over the template encoded in memory). The dialog procedure finds the
// object for its window and hands the messages to the object's message table.
#pragma once

#include "platform/ui/win32/afx_wnd.h"

class CMenu;

class CDataExchange {
 public:
  CDataExchange(CWnd* dialog, BOOL saveAndValidate) : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}
  CWnd* m_pDlgWnd;
  BOOL m_bSaveAndValidate;
};

// Binds a member control object to the dialog's control with this id.
void DDX_Control(CDataExchange* exchange, int id, CWnd& control);

class CDialog : public CWnd {
 public:
  explicit CDialog(UINT templateId, CWnd* parent = nullptr);
  ~CDialog() override;

  // Builds the window from the template, initialises it, shows it centred (over its owner, or
  // on the screen when it has none) and runs it until EndDialog or a quit message. Returns the
  // EndDialog result, 0 when a quit message ended it, or -1 when the template is missing or
  // the window could not be created.
  virtual INT_PTR DoModal();
  void EndDialog(int result);
  BOOL UpdateData(BOOL saveAndValidate = TRUE);
  UINT GetTemplateId() const { return m_templateId; }
  // The window's menu bar (a temporary object), null when it has none.
  CMenu* GetMenu() const;
  // The dialog running the innermost modal loop, null when none runs.
  static CDialog* GetActiveModalDialog();

  // Commands go to the dialog's table first, then to the application's.
  BOOL OnCmdMsg(UINT id) override;

  // The id of the default push button, IDOK when the template has none.
  int GetDefaultId() const;

 protected:
  virtual BOOL OnInitDialog();
  virtual void DoDataExchange(CDataExchange* exchange);
  virtual void OnOK();
  virtual void OnCancel();

  CWnd* m_pParentWnd;

  DECLARE_MESSAGE_MAP()

 private:
  friend INT_PTR CALLBACK AfxDialogProc(HWND, UINT, WPARAM, LPARAM);
  INT_PTR HandleDialogMessage(UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR HandleInitDialog();
  void CenterOverOwner();

  UINT m_templateId;
};

INT_PTR CALLBACK AfxDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
