// The updater's three passes and nothing else, on the files in FOLDER, with a view that shows
// nothing: the baseline qm520 update is measured against. Exits 0 when the EEPROM verified.
// Usage: qm520_passes_baseline FOLDER/
#include <cstdio>
#include <string>

#include "updater/transfer/firmware_transfer.h"

namespace {

class QuietView : public UpdateView {
 public:
  void SetStatusText(const std::string& text) override { status = text; }
  void SetProgressRange(short, short) override {}
  void SetProgressStep(int) override {}
  void SetProgressPos(int) override {}
  void StepProgress() override {}
  void ShowErrorMessage(const std::string& text) override { std::fprintf(stderr, "ERROR: %s\n", text.c_str()); }
  void ShowPlainMessage(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
  void ShowInformation(const std::string&, const std::string&) override {}
  std::string status;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER/\n", argv[0]);
    return 2;
  }
  QuietView view;
  RunUpdateSequence(view, argv[1]);
  return view.status == "Device Verified..." ? 0 : 1;
}
