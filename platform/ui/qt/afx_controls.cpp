// The static and the progress bar over Qt widgets.
#include "platform/ui/common/afx_controls.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <algorithm>

#include "platform/ui/qt/afx_icon.h"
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

static AfxProgressBar* Bar(QWidget* widget) { return dynamic_cast<AfxProgressBar*>(widget); }

void CProgressCtrl::SetRange(short lower, short upper) {
  // The control takes both bounds as unsigned 16-bit words.
  if (auto* bar = Bar(m_hWnd)) bar->SetBounds(static_cast<WORD>(lower), static_cast<WORD>(upper));
}

void CProgressCtrl::GetRange(int& lower, int& upper) const {
  auto* bar = Bar(m_hWnd);
  lower = bar ? bar->Lower() : 0;
  upper = bar ? bar->Upper() : 0;
}

int CProgressCtrl::SetPos(int position) {
  auto* bar = Bar(m_hWnd);
  return bar ? bar->SetPosition(position) : 0;
}

int CProgressCtrl::GetPos() const {
  auto* bar = Bar(m_hWnd);
  return bar ? bar->Position() : 0;
}

int CProgressCtrl::SetStep(int step) {
  auto* bar = Bar(m_hWnd);
  return bar ? bar->SetStepSize(step) : 0;
}

int CProgressCtrl::StepIt() {
  auto* bar = Bar(m_hWnd);
  return bar ? bar->Step() : 0;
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
