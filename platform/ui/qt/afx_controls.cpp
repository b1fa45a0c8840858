// The static over a QLabel, and the progress bar widget that answers the progress control's
// messages.
#include "platform/ui/common/afx_controls.h"

#include <QFontDatabase>
#include <QLabel>
#include <algorithm>

#include "platform/ui/qt/afx_progress_bar.h"
#include "platform/ui/qt/afx_qt.h"
#include "platform/ui/qt/afx_widget_text.h"

// Qt's general font stands for the Windows system font; that one is a bold face.
static QFont SystemFont() {
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setBold(true);
  return font;
}

BOOL CStatic::Create(LPCTSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  QWidget* client = parent ? AfxClientWidget(*parent) : nullptr;
  if (!client) return FALSE;
  auto* label = new QLabel(client);
  AfxSetWidgetId(label, static_cast<int>(id), style);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setWordWrap(true);
  label->setFont(SystemFont());
  label->setGeometry(static_cast<int>(rect.left), static_cast<int>(rect.top),
                     static_cast<int>(rect.right - rect.left), static_cast<int>(rect.bottom - rect.top));
  AfxSetWidgetText(label, text ? text : "");
  label->setVisible((style & WS_VISIBLE) != 0);
  Attach(label);
  return TRUE;
}

AfxProgressBar::AfxProgressBar(QWidget* parent, bool smooth) : QProgressBar(parent) {
  setTextVisible(false);
  if (!smooth) {
    // A segmented bar: the filled part drawn as blocks, as the classic control draws it.
    setStyleSheet(
        "QProgressBar { border: 1px solid palette(mid); background: palette(base); }"
        "QProgressBar::chunk { background: palette(highlight); width: 6px; margin: 1px; }");
  }
  Show();
}

void AfxProgressBar::SetBounds(int lower, int upper) {
  lower_ = lower;
  upper_ = std::max(lower, upper);
  position_ = std::clamp(position_, lower_, upper_);
  Show();
}

int AfxProgressBar::SetPosition(int position) {
  const int previous = position_;
  position_ = std::clamp(position, lower_, upper_);
  Show();
  return previous;
}

int AfxProgressBar::SetStepSize(int step) {
  const int previous = step_;
  step_ = step;
  return previous;
}

int AfxProgressBar::Step() {
  const int previous = position_;
  const long long next = static_cast<long long>(position_) + step_;
  // Past either end the bar starts over from the other one.
  if (next > upper_) position_ = lower_;
  else if (next < lower_) position_ = upper_;
  else position_ = static_cast<int>(next);
  Show();
  return previous;
}

void AfxProgressBar::Show() {
  setRange(lower_, upper_);
  setValue(position_);
  // Drawn at once: a running command dispatches no messages until it ends.
  if (isVisible()) repaint();
}

bool AfxProgressBarMessage(QWidget* widget, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  auto* bar = dynamic_cast<AfxProgressBar*>(widget);
  if (!bar) return false;
  switch (message) {
    case PBM_SETRANGE:
      *result = MAKELPARAM(static_cast<WORD>(bar->Lower()), static_cast<WORD>(bar->Upper()));
      bar->SetBounds(LOWORD(static_cast<std::uintptr_t>(lParam)), HIWORD(static_cast<std::uintptr_t>(lParam)));
      return true;
    case PBM_SETPOS:
      *result = bar->SetPosition(static_cast<int>(wParam));
      return true;
    case PBM_SETSTEP:
      *result = bar->SetStepSize(static_cast<int>(wParam));
      return true;
    case PBM_STEPIT:
      *result = bar->Step();
      return true;
    case PBM_GETRANGE:
      if (auto* range = reinterpret_cast<PBRANGE*>(lParam)) *range = PBRANGE{bar->Lower(), bar->Upper()};
      *result = wParam ? bar->Lower() : bar->Upper();
      return true;
    case PBM_GETPOS:
      *result = bar->Position();
      return true;
    default:
      return false;
  }
}
