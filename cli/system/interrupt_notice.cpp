#include "cli/system/interrupt_notice.h"

#ifndef _WIN32
#include <unistd.h>
#endif

#include <atomic>

namespace qm520cli {

#ifndef _WIN32  // Windows: system_calls_win32.cpp
namespace {

// The text the handler writes; set before the handler is installed, cleared after it is gone.
std::atomic<const std::string*> g_notice{nullptr};

extern "C" void WriteNoticeAndEnd(int signal) {
  if (const std::string* text = g_notice.load()) {
    std::size_t written = 0;
    while (written < text->size()) {
      const ssize_t n = write(STDERR_FILENO, text->data() + written, text->size() - written);
      if (n <= 0) break;
      written += static_cast<std::size_t>(n);
    }
  }
  // Ends by the signal itself, so that the caller sees what ended it.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace

InterruptNotice::InterruptNotice(std::string text) : text_(std::move(text)) {
  g_notice.store(&text_);
  struct sigaction action{};
  action.sa_handler = WriteNoticeAndEnd;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &previousInt_);
  sigaction(SIGTERM, &action, &previousTerm_);
}

InterruptNotice::~InterruptNotice() {
  sigaction(SIGINT, &previousInt_, nullptr);
  sigaction(SIGTERM, &previousTerm_, nullptr);
  g_notice.store(nullptr);
}

#endif

std::string InterruptedPassesText(bool update, int instance, bool terminal) {
  const std::string at = std::to_string(instance);
  // The command that updates this controller again, as the user would type it.
  const std::string again = instance == 0 ? "qm520 update" : "qm520 -d " + at + " update";
  std::string text = terminal ? "\n" : "";
  if (update) {
    text += "qm520: update interrupted: the EEPROM of instance " + at +
            " may be half-written, and the controller may then come up as a bare FX2 chip (04b4:8613) or answer "
            "nothing. Leave it plugged in and run " + again + " again (qm520 list still finds it).\n";
  } else {
    text += "qm520: verify interrupted: nothing was written; the controller at instance " + at +
            " may run the helper firmware now: switch it off and on again.\n";
  }
  return text;
}

}  // namespace qm520cli
