// An update view that records every call, in order, as one line of text each.
#pragma once

#include <string>
#include <vector>

#include "updater/transfer/update_view.h"

// The calls list keeps the order across all kinds of call, while the other lists hold the bare
// texts of one kind. Clearing calls leaves those lists and the step count as they are.
class RecordingUpdateView : public UpdateView {
 public:
  void SetStatusText(const std::string& text) override { Record("status: " + text); statuses.push_back(text); }
  void SetProgressRange(short lower, short upper) override {
    Record("range: " + std::to_string(lower) + ".." + std::to_string(upper));
  }
  void SetProgressStep(int step) override { Record("step: " + std::to_string(step)); }
  void SetProgressPos(int position) override { Record("pos: " + std::to_string(position)); }
  void StepProgress() override {
    Record("stepit");
    ++steps;
  }
  void ShowErrorMessage(const std::string& text) override { Record("error: " + text); errors.push_back(text); }
  void ShowPlainMessage(const std::string& text) override { Record("plain: " + text); plains.push_back(text); }
  // The caption goes before the text, the reverse of the parameters. This call is kept in the
  // calls list alone.
  void ShowInformation(const std::string& text, const std::string& caption) override {
    Record("information: " + caption + ": " + text);
  }

  // Gives an empty string before the first status, as back() on an empty vector is undefined.
  std::string LastStatus() const { return statuses.empty() ? std::string() : statuses.back(); }

  std::vector<std::string> calls;
  std::vector<std::string> statuses;
  std::vector<std::string> errors;
  std::vector<std::string> plains;
  int steps = 0;

 private:
  void Record(std::string call) { calls.push_back(std::move(call)); }
};

// Written as Record stores it, prefix and caption included, to be compared with an entry of calls.
inline const std::string kClosingNotice =
    "information: INFORMATION: Turn off device and\nunplug usb cable.\n\n";
