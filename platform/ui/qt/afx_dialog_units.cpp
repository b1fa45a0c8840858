/*
 * Turns dialog-template measurements into pixels: a font is picked, its base units are measured,
 * and each coordinate is scaled by them with rounding.
 */
#include "platform/ui/qt/afx_dialog_units.h"

#include <QFontMetrics>

// A null or empty face becomes MS Shell Dlg and a size of zero or less becomes 8 points. The
// substitutions are registered once, on the first call.
QFont AfxDialogFont(const char* face, int pointSize) {
  // The templates name the Windows dialog faces; DejaVu Sans is the nearest sans face that
  // every Debian desktop has.
  static const bool substituted = [] {
    for (const char* windowsFace : {"MS Sans Serif", "MS Shell Dlg", "MS Shell Dlg 2"}) {
      QFont::insertSubstitution(windowsFace, "DejaVu Sans");
    }
    return true;
  }();
  (void)substituted;
  QFont font(QString::fromLatin1(face && *face ? face : "MS Shell Dlg"), pointSize > 0 ? pointSize : 8);
  font.setStyleHint(QFont::SansSerif);
  return font;
}

AfxBaseUnits AfxMeasureBaseUnits(const QFont& font) {
  const QFontMetrics metrics(font);
  // The width of 52 letters over 26 is twice the average, so adding 1 and halving rounds it: 338
  // gives 13, then 7.
  const int letters = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  return {(letters / 26 + 1) / 2, metrics.height()};
}

int AfxMulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) return -1;
  const long long product = static_cast<long long>(number) * numerator;
  const long long half = denominator / 2;
  const bool negative = (product < 0) != (denominator < 0);
  return static_cast<int>(negative ? (product - half) / denominator : (product + half) / denominator);
}

// With units.cx 7, an x of 10 gives 70 / 4 = 17.5, which becomes 18.
QRect AfxDialogUnitsToPixels(const AfxBaseUnits& units, int x, int y, int cx, int cy) {
  return QRect(AfxMulDiv(x, units.cx, 4), AfxMulDiv(y, units.cy, 8), AfxMulDiv(cx, units.cx, 4),
               AfxMulDiv(cy, units.cy, 8));
}
