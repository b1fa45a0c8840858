// The update view as the main dialog binds it: the status line is control 1003, the progress
// operations act on the dialog's progress bar, errors are owned "ERROR" boxes with the error
// icon, plain messages go to the framework's global box.
#pragma once

#include "platform/ui/afxwin.h"
#include "updater/transfer/update_view.h"

class DialogUpdateView : public UpdateView {
 public:
  DialogUpdateView(CWnd& dialog, CProgressCtrl& progress) : dialog_(dialog), progress_(progress) {}

  void SetStatusText(const std::string& text) override;
  void SetProgressRange(short lower, short upper) override;
  void SetProgressStep(int step) override;
  void SetProgressPos(int position) override;
  void StepProgress() override;
  void ShowErrorMessage(const std::string& text) override;
  void ShowPlainMessage(const std::string& text) override;
  void ShowInformation(const std::string& text, const std::string& caption) override;

 private:
  CWnd& dialog_;
  CProgressCtrl& progress_;
};
