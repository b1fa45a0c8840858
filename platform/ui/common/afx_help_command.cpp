// The Help command asks for the topic of the dialog in front, so it sits above both the
// application and the dialogs (which pass the commands they leave to the application).
#include "platform/ui/common/afx_app.h"
#include "platform/ui/common/afx_dialog.h"

void CWinApp::OnHelp() {
  const CDialog* dialog = CDialog::GetActiveModalDialog();
  WinHelp(HID_BASE_RESOURCE + (dialog ? dialog->GetTemplateId() : 0), HELP_CONTEXT);
}
