// Dialog units: positions and sizes in a template are in quarters of the dialog font's average
// character width and eighths of its height. The base units are measured as Windows measures
// them: the average width of "A".."Z" and "a".."z", rounded, and the font's height.
#pragma once

#include <QFont>
#include <QRect>

struct AfxBaseUnits {
  int cx = 0;
  int cy = 0;
};

// The font a template names, with the faces of Windows mapped to the fonts Linux has.
QFont AfxDialogFont(const char* face, int pointSize);
AfxBaseUnits AfxMeasureBaseUnits(const QFont& font);
// number * numerator / denominator, rounded half away from zero; -1 for a zero denominator.
int AfxMulDiv(int number, int numerator, int denominator);
QRect AfxDialogUnitsToPixels(const AfxBaseUnits& units, int x, int y, int cx, int cy);
