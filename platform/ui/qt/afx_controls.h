// Controls the dialogs use: static texts and icons, and the progress bar.
#pragma once

#include "platform/ui/qt/afx_wnd.h"

class CStatic : public CWnd {
 public:
  // Creates a static control in the parent's client area at rect (pixels). It gets no font
  // of the dialog: it shows in the system font, as a control created after the dialog does.
  BOOL Create(LPCTSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id = 0xFFFF);
  HICON SetIcon(HICON icon);
  HICON GetIcon() const { return m_icon; }

 private:
  HICON m_icon = nullptr;
};

// The progress bar, with the Windows control's rules: the range is two 16-bit words (0 to
// 65535), a position is kept inside the range, and stepping past the upper bound starts over
// at the lower bound.
class CProgressCtrl : public CWnd {
 public:
  void SetRange(short lower, short upper);
  void SetRange32(int lower, int upper);
  void GetRange(int& lower, int& upper) const;
  int SetPos(int position);  // returns the previous position
  int GetPos() const;
  int SetStep(int step);     // returns the previous step
  int StepIt();              // returns the previous position
};
