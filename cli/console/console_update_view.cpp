#include "cli/console/console_update_view.h"

#include <algorithm>
#include <cstdio>

#include "platform/ui/core/afx_core.h"

namespace qm520cli {

namespace {

// The singular: a total of one is "1/1 byte".
const char* UnitOf(UpdatePass pass) { return pass == UpdatePass::LoadHelper ? "record" : "byte"; }

constexpr int kBarWidth = 30;

// How a pass that did not run to its end ended, as its line says it.
std::string EndMark(const PassOutcome& outcome) {
  if (!outcome.wentOn) return " (stopped)";
  if (!outcome.at) return " (went on past a failed CPU hold or release)";
  char text[64];
  std::snprintf(text, sizeof text, " (went on past a failed record at RAM address 0x%04X)", *outcome.at);
  return text;
}

}  // namespace

void ConsoleUpdateView::SetStatusText(const std::string& text) {
  pass_.status = text;
  Draw(true);
}

void ConsoleUpdateView::PassBegins(UpdatePass pass) {
  EndPass();
  pass_ = Pass{};
  pass_.unit = UnitOf(pass);
  pass_.active = true;
}

void ConsoleUpdateView::PassEnded(const PassOutcome& outcome) {
  pass_.completed = outcome.Done();
  if (!pass_.completed) pass_.mark = EndMark(outcome);
  // The marker-last write read the body back; the verify pass read byte 0 alone.
  if (pass_.completed && outcome.pass == UpdatePass::VerifyEeprom && outcome.bodyCompared)
    pass_.mark = " (body compared before the boot marker)";
  EndPass();
}

void ConsoleUpdateView::SetProgressRange(short lower, short upper) {
  // The bounds are 16-bit and read as unsigned, as the progress control reads them.
  pass_.hasRange = true;
  pass_.lower = static_cast<std::uint16_t>(lower);
  pass_.upper = static_cast<std::uint16_t>(upper);
  Draw(true);
}

void ConsoleUpdateView::SetProgressStep(int step) { pass_.step = step; }

void ConsoleUpdateView::SetProgressPos(int position) {
  pass_.position = position;
  Draw(false);
}

void ConsoleUpdateView::StepProgress() {
  pass_.position += pass_.step;
  Draw(false);
}

void ConsoleUpdateView::ShowErrorMessage(const std::string& text) {
  AfxShowMessageBox({text, "ERROR", MB_OK | MB_ICONERROR, this});
}

void ConsoleUpdateView::ShowPlainMessage(const std::string& text) { AfxMessageBox(text.c_str()); }

void ConsoleUpdateView::ShowInformation(const std::string& text, const std::string& caption) {
  EndPass();
  AfxShowMessageBox({text, caption, MB_OK | MB_ICONINFORMATION, this});
}

void ConsoleUpdateView::Finish() { EndPass(); }

void ConsoleUpdateView::EndPass() {
  if (!pass_.active) return;
  pass_.active = false;
  if (console_.Terminal()) {
    console_.Redraw(Describe(true));
    console_.EndRedraw();
  } else {
    console_.Progress(Describe(false));
  }
}

void ConsoleUpdateView::Draw(bool force) {
  if (!pass_.active || !console_.Terminal()) return;
  // Redraw when the percentage moves, not at every chunk.
  const int percent = pass_.hasRange ? Measure().percent : -1;
  if (!force && percent == pass_.lastPercent) return;
  pass_.lastPercent = percent;
  console_.Redraw(Describe(true));
}

ConsoleUpdateView::Progress ConsoleUpdateView::Measure() const {
  Progress progress;
  progress.total = pass_.upper >= pass_.lower ? pass_.upper - pass_.lower : 0;
  progress.done = std::clamp<std::int64_t>(pass_.position - pass_.lower, 0, progress.total);
  if (progress.total > 0) progress.percent = static_cast<int>(progress.done * 100 / progress.total);
  return progress;
}

std::string ConsoleUpdateView::Describe(bool withBar) const {
  std::string text = pass_.status;
  const bool completed = pass_.completed;
  if (pass_.hasRange) {
    const Progress progress = Measure();
    const int percent = progress.percent >= 0 ? progress.percent : (completed ? 100 : 0);
    char figures[96];
    std::snprintf(figures, sizeof figures, " %3d%% %lld/%lld %s%s", percent, static_cast<long long>(progress.done),
                  static_cast<long long>(progress.total), pass_.unit, progress.total == 1 ? "" : "s");
    if (withBar) {
      const int filled = percent * kBarWidth / 100;
      text += " [" + std::string(static_cast<std::size_t>(filled), '#') +
              std::string(static_cast<std::size_t>(kBarWidth - filled), '.') + "]";
    }
    text += figures;
  }
  // A pass cut short by an exception never told its outcome: it stopped.
  if (!pass_.active && !completed) text += pass_.mark.empty() ? " (stopped)" : pass_.mark;
  // The bar's line fills the 80 columns; the plain line tells what the verify pass read.
  if (!pass_.active && completed && !withBar) text += pass_.mark;
  return text;
}

}  // namespace qm520cli
