// Internal: the progress bar widget, which keeps the control's state as Windows does.
#pragma once

#include <QProgressBar>

#include "platform/ui/common/afx_handles.h"

class AfxProgressBar : public QProgressBar {
 public:
  AfxProgressBar(QWidget* parent, bool smooth);

  void SetBounds(int lower, int upper);
  int Lower() const { return lower_; }
  int Upper() const { return upper_; }
  int SetPosition(int position);
  int Position() const { return position_; }
  int SetStepSize(int step);
  int Step();

 private:
  void Show();

  int lower_ = 0;
  int upper_ = 100;
  int position_ = 0;
  int step_ = 10;
};

// Answers a progress control's message (PBM_*) when widget is a progress bar; false otherwise.
bool AfxProgressBarMessage(QWidget* widget, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
