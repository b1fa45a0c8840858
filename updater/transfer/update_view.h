// What the update passes may do to the window that runs them. The main dialog binds it to its
// controls; another front end (a console one) can bind it to its own output.
#pragma once

#include <string>

#include "updater/transfer/update_outcome.h"

class UpdateView {
 public:
  virtual ~UpdateView() = default;

  // The status line.
  virtual void SetStatusText(const std::string& text) = 0;

  // The progress bar: 16-bit bounds, step size, position, advance by one step. The bounds are
  // read as unsigned, as the progress control reads them: an upper bound of 65535 arrives as -1.
  virtual void SetProgressRange(short lower, short upper) = 0;
  virtual void SetProgressStep(int step) = 0;
  virtual void SetProgressPos(int position) = 0;
  virtual void StepProgress() = 0;

  // A message box owned by the window: caption "ERROR", error icon, OK.
  virtual void ShowErrorMessage(const std::string& text) = 0;
  // The framework's global message box: warning icon, the application's title as caption, OK.
  virtual void ShowPlainMessage(const std::string& text) = 0;
  // A message box owned by the window with the information icon and the given caption, OK.
  virtual void ShowInformation(const std::string& text, const std::string& caption) = 0;

  // A pass begins (before its first status text), and how it ended (after its last text or box;
  // not for a file error raised as an exception). The dialog shows neither.
  virtual void PassBegins(UpdatePass) {}
  virtual void PassEnded(const PassOutcome&) {}
};
