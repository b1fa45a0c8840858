// CDialog: a window built from a dialog template and run modally. Its commands, data exchange
// and the OK and Cancel defaults are the same on every backend; building and running the window
// is the backend's (platform/ui/<backend>/afx_dialog.cpp).
#pragma once

#include <memory>

#include "platform/ui/common/afx_wnd.h"

struct AfxBackend;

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
  // EndDialog result, or -1 when the template is missing or the window could not be created.
  // A quit message ends it with 0 on Windows and -1 elsewhere.
  virtual INT_PTR DoModal();
  void EndDialog(int result);
  BOOL UpdateData(BOOL saveAndValidate = TRUE);
  UINT GetTemplateId() const { return m_templateId; }
  // The dialog running the innermost modal loop, null when none runs.
  static CDialog* GetActiveModalDialog();

  // Commands go to the dialog's table first, then to the application's.
  BOOL OnCmdMsg(UINT id) override;

 protected:
  virtual BOOL OnInitDialog();
  virtual void DoDataExchange(CDataExchange* exchange);
  virtual void OnOK();
  virtual void OnCancel();

  CWnd* m_pParentWnd;

  DECLARE_MESSAGE_MAP()

 private:
  // The backend's own access to a dialog: its dialog procedure, where there is one.
  friend struct AfxBackend;
  // What a backend keeps for a running dialog.
  struct Private;
  std::unique_ptr<Private> m_dialogPrivate;
  UINT m_templateId;
};
