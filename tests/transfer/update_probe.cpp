// The update sequence as the updater runs it, from the folder of this program, with every call
// on the window printed as one line ("status: ...", "error: ...", "message: ...", "notice: ...").
// program_path_test.sh copies it into folders whose paths the updater must cope with.
#include <cstdio>
#include <string>

#include "updater/transfer/firmware_transfer.h"

namespace {

class PrintingUpdateView : public UpdateView {
 public:
  void SetStatusText(const std::string& text) override { Print("status", text); }
  void SetProgressRange(short, short) override {}
  void SetProgressStep(int) override {}
  void SetProgressPos(int) override {}
  void StepProgress() override {}
  void ShowErrorMessage(const std::string& text) override { Print("error", text); }
  void ShowPlainMessage(const std::string& text) override { Print("message", text); }
  void ShowInformation(const std::string& text, const std::string&) override { Print("notice", text); }

 private:
  static void Print(const char* kind, std::string text) {
    for (char& c : text) {
      if (c == '\n') c = ' ';
    }
    std::printf("%s: %s\n", kind, text.c_str());
  }
};

}  // namespace

int main() {
  PrintingUpdateView view;
  RunUpdateSequence(view);
  return 0;
}
