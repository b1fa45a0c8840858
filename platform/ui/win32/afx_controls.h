// Controls the dialogs use: static texts and icons, and the progress bar (the common control
// msctls_progress32, whose range is two 16-bit words and whose step wraps past the top).
#pragma once

#include "platform/ui/win32/afx_wnd.h"

class CStatic : public CWnd {
 public:
  // Creates a static control in the parent's client area at rect (pixels). No font is set on
  // it, so it shows in the system font.
  BOOL Create(LPCTSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id = 0xFFFF);
  HICON SetIcon(HICON icon);
  HICON GetIcon() const;
};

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
