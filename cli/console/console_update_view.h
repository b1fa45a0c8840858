// The update passes on a console. On a terminal each pass is a progress line redrawn in place
// (status, bar, percentage, done and total); otherwise each pass is one line when it ends. A pass
// that stopped at a failed request is marked "(stopped)"; one that went on past it (the load) says
// which request failed. The lines follow the passes' begin and end and their outcomes, not their
// texts; how the update ended is the passes' outcome, for the caller to judge. The
// passes' boxes go through the process's box route (ConsoleBoxes prints them): errors captioned
// "ERROR", plain messages with the program's title, the closing notice with its own caption.
#pragma once

#include <cstdint>
#include <string>

#include "cli/console/console_output.h"
#include "updater/transfer/update_view.h"

namespace qm520cli {

class ConsoleUpdateView : public UpdateView {
 public:
  explicit ConsoleUpdateView(ConsoleOutput& console) : console_(console) {}

  void SetStatusText(const std::string& text) override;
  void SetProgressRange(short lower, short upper) override;
  void SetProgressStep(int step) override;
  void SetProgressPos(int position) override;
  void StepProgress() override;
  void ShowErrorMessage(const std::string& text) override;
  void ShowPlainMessage(const std::string& text) override;
  void ShowInformation(const std::string& text, const std::string& caption) override;
  void PassBegins(UpdatePass pass) override;
  void PassEnded(const PassOutcome& outcome) override;

  // Ends the last pass's line.
  void Finish();

 private:
  struct Pass {
    std::string status;
    const char* unit = "";
    bool active = false;
    bool completed = false;  // the pass ran to its end
    std::string mark;        // after a pass that did not: how it ended; after a verify of the
                             // marker alone, that the body was compared before it
    bool hasRange = false;
    std::uint32_t lower = 0, upper = 0;
    std::int64_t position = 0;
    int step = 1;
    int lastPercent = -1;
  };

  // How far the pass is within its range: units done and in all, and the percentage (-1 for an
  // empty range).
  struct Progress {
    std::int64_t done = 0, total = 0;
    int percent = -1;
  };

  void EndPass();
  Progress Measure() const;
  void Draw(bool force);
  std::string Describe(bool withBar) const;

  ConsoleOutput& console_;
  Pass pass_;
};

}  // namespace qm520cli
