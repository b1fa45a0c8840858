// Internal: the progress bar widget, which keeps the control's state as Windows does.
#pragma once

#include <QProgressBar>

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
