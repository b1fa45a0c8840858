// Layout at the system DPI. The programs declare themselves system-DPI aware, so Windows does
// not stretch their windows: the dialog manager sizes the controls by dialog units of the
// dialog's font at the system DPI, and a font's metrics do not grow in proportion to the DPI
// (whole pixels, hinting: at 144 DPI the main dialog's controls came out up to ten pixels off
// their 96-DPI places times 1.5). Each control is put instead where its 96-DPI rectangle, in
// the units of the font at 96 DPI, lands scaled by DPI/96; at 96 DPI nothing moves.
#include <cstring>

#include "platform/ui/common/afx_resources.h"
#include "platform/ui/common/afx_wnd.h"
#include "platform/ui/win32/afx_win32.h"

namespace {

int SystemDpi() {
  HDC screen = ::GetDC(nullptr);
  const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
  ::ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}

long Scale(long pixels, int dpi) { return ::MulDiv(static_cast<int>(pixels), dpi, 96); }

// The dialog font's base units at 96 DPI, as the dialog manager works them out: the average
// width of the 52 letters, rounded, and the font's height.
SIZE BaseUnitsAt96(const AfxDialogTemplate& dialog) {
  LOGFONTA face{};
  face.lfHeight = -::MulDiv(dialog.fontPointSize, 96, 72);
  face.lfCharSet = DEFAULT_CHARSET;
  std::strncpy(face.lfFaceName, dialog.fontFace ? dialog.fontFace : "", LF_FACESIZE - 1);
  HFONT font = ::CreateFontIndirectA(&face);
  HDC dc = ::CreateCompatibleDC(nullptr);
  HGDIOBJ old = ::SelectObject(dc, font);
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  SIZE letters{};
  ::GetTextExtentPoint32A(dc, kLetters, 52, &letters);
  TEXTMETRICA metrics{};
  ::GetTextMetricsA(dc, &metrics);
  ::SelectObject(dc, old);
  ::DeleteDC(dc);
  ::DeleteObject(font);
  return SIZE{(letters.cx / 26 + 1) / 2, metrics.tmHeight};
}

}  // namespace

CRect AfxScaledToDpi(const CRect& at96) {
  const int dpi = SystemDpi();
  return CRect(Scale(at96.left, dpi), Scale(at96.top, dpi), Scale(at96.right, dpi), Scale(at96.bottom, dpi));
}

void AfxLayOutDialogForDpi(HWND hwnd, UINT templateId) {
  const int dpi = SystemDpi();
  const AfxDialogTemplate* dialog = AfxFindDialogTemplate(templateId);
  if (dpi == 96 || dialog == nullptr || (dialog->style & DS_SETFONT) == 0) return;
  const SIZE base = BaseUnitsAt96(*dialog);
  if (base.cx <= 0 || base.cy <= 0) return;
  const auto place = [&](int x, int y, int cx, int cy) {
    const long left = ::MulDiv(x, base.cx, 4), top = ::MulDiv(y, base.cy, 8);
    const long right = left + ::MulDiv(cx, base.cx, 4), bottom = top + ::MulDiv(cy, base.cy, 8);
    return CRect(Scale(left, dpi), Scale(top, dpi), Scale(right, dpi), Scale(bottom, dpi));
  };
  for (const AfxDialogItem& item : dialog->items) {
    HWND control = ::GetDlgItem(hwnd, item.id);
    if (control == nullptr) continue;
    const CRect rect = place(item.x, item.y, item.cx, item.cy);
    ::SetWindowPos(control, nullptr, static_cast<int>(rect.left), static_cast<int>(rect.top),
                   static_cast<int>(rect.right - rect.left), static_cast<int>(rect.bottom - rect.top),
                   SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // The client area likewise; the frame and the menu bar keep what the system gives them.
  const CRect client = place(0, 0, dialog->cx, dialog->cy);
  RECT window, current;
  ::GetWindowRect(hwnd, &window);
  ::GetClientRect(hwnd, &current);
  const long frameWidth = (window.right - window.left) - current.right;
  const long frameHeight = (window.bottom - window.top) - current.bottom;
  ::SetWindowPos(hwnd, nullptr, 0, 0, static_cast<int>(client.right + frameWidth),
                 static_cast<int>(client.bottom + frameHeight), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}
