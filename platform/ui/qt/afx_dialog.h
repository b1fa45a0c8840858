// CDialog: a window built from a dialog template and run modally.
#pragma once

#include <memory>

#include "platform/ui/qt/afx_wnd.h"

class AfxDialogWindow;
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
  // EndDialog result, or -1 when the template is missing or a quit message ended the loop.
  virtual INT_PTR DoModal();
  void EndDialog(int result);
  BOOL UpdateData(BOOL saveAndValidate = TRUE);
  UINT GetTemplateId() const { return m_templateId; }
  // The menu bar built from the template's menu, null when it has none.
  CMenu* GetMenu() const { return m_menu.get(); }
  QWidget* GetClientWidget() const override;
  // The dialog running the innermost modal loop, null when none runs.
  static CDialog* GetActiveModalDialog();

  // Commands go to the dialog's table first, then to the application's.
  BOOL OnCmdMsg(UINT id) override;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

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
  void CenterOverOwner(QWidget* owner);
  void FocusFirstTabStop();

  UINT m_templateId;
  std::unique_ptr<CMenu> m_menu;
  AfxDialogWindow* m_window = nullptr;
  class QEventLoop* m_loop = nullptr;
  bool m_ended = false;
  int m_modalResult = -1;
};
