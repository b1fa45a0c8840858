// The update passes on a console. On a terminal each pass is a progress line redrawn in place
// (status, bar, percentage, done and total); otherwise each pass is one line when it ends. The
// passes' boxes go through the process's box route (ConsoleBoxes prints them): errors captioned
// "ERROR", plain messages with the program's title, the closing notice with its own caption.
#pragma once

#include <cstdint>
#include <string>

#include "cli/console_output.h"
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

  // Ends the last pass's line.
  void Finish();

  // The verifier ran to its end: every byte read back matched the image.
  bool Verified() const { return verified_; }
  // The verifier reported a byte that differs.
  bool Mismatch() const { return mismatch_; }
  int ErrorCount() const { return errors_; }

 private:
  struct Pass {
    std::string status;
    const char* endText = nullptr;  // the status the pass sets when it completes
    const char* unit = "";
    bool active = false;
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

  void BeginPass(const std::string& status);
  void EndPass();
  Progress Measure() const;
  void Draw(bool force);
  std::string Describe(bool withBar) const;

  ConsoleOutput& console_;
  Pass pass_;
  bool verified_ = false;
  bool mismatch_ = false;
  int errors_ = 0;
};

}  // namespace qm520cli
