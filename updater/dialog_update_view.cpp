/*
 * Turns the calls an update pass makes on its view into direct calls on the dialog, its progress
 * bar or the framework's message box. The view keeps no state beyond two references, so the dialog
 * and the bar must outlive it.
 */
#include "updater/dialog_update_view.h"

#include "updater/resource.h"

void DialogUpdateView::SetStatusText(const std::string& text) {
  dialog_.SetDlgItemText(IDC_STATUS, text.c_str());
}

void DialogUpdateView::SetProgressRange(short lower, short upper) { progress_.SetRange(lower, upper); }

void DialogUpdateView::SetProgressStep(int step) { progress_.SetStep(step); }

void DialogUpdateView::SetProgressPos(int position) { progress_.SetPos(position); }

// Advances by the step last given to SetProgressStep, so range and step have to be set first.
void DialogUpdateView::StepProgress() { progress_.StepIt(); }

void DialogUpdateView::ShowErrorMessage(const std::string& text) {
  dialog_.MessageBox(text.c_str(), "ERROR", MB_OK | MB_ICONERROR);
}

void DialogUpdateView::ShowPlainMessage(const std::string& text) { AfxMessageBox(text.c_str(), MB_OK); }

void DialogUpdateView::ShowInformation(const std::string& text, const std::string& caption) {
  dialog_.MessageBox(text.c_str(), caption.c_str(), MB_OK | MB_ICONINFORMATION);
}
