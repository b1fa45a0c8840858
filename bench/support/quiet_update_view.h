// An update view that shows nothing: it keeps the last status text and every message, so that a
// benchmark can tell afterwards whether the update ended verified.
#pragma once

#include <string>
#include <vector>

#include "updater/transfer/update_view.h"

class QuietView : public UpdateView {
 public:
  void SetStatusText(const std::string& text) override { status = text; }
  void SetProgressRange(short, short) override {}
  void SetProgressStep(int) override {}
  void SetProgressPos(int) override {}
  void StepProgress() override {}
  void ShowErrorMessage(const std::string& text) override { messages.push_back(text); }
  void ShowPlainMessage(const std::string& text) override { messages.push_back(text); }
  void ShowInformation(const std::string&, const std::string&) override {}
  std::string status;
  std::vector<std::string> messages;
};
