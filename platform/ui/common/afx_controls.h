// Controls the dialogs use: static texts, and the progress bar with the Windows control's
// rules: the range is two 16-bit words (0 to 65535), a position is kept inside the range, and
// stepping past the upper bound starts over at the lower bound.
#pragma once

#include "platform/ui/common/afx_wnd.h"

class CStatic : public CWnd {
 public:
  // Creates a static control in the parent's client area at rect (pixels). No font is set on
  // it, so it shows in the system font, as a control created after the dialog does.
  BOOL Create(LPCTSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id = 0xFFFF);
};

class CProgressCtrl : public CWnd {
 public:
  void SetRange(short lower, short upper);
  void GetRange(int& lower, int& upper) const;
  int SetPos(int position);  // returns the previous position
  int GetPos() const;
  int SetStep(int step);     // returns the previous step
  int StepIt();              // returns the previous position
};
