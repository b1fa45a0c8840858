// While a command runs, every message box of the process (the library's, the passes') is one
// line "<caption>: <text>" on stderr, answered with its first button: nothing waits for a click.
// A bare "Error code = N" is followed by qm520's line on what N means and what to do. On
// Windows the library's own MessageBoxA boxes are caught the same way.
#pragma once

#include <string>
#include <vector>

#include "cli/console/console_output.h"
#include "cli/system/system_calls.h"
#include "platform/ui/core/afx_core.h"

namespace qm520cli {

class ConsoleBoxes {
 public:
  explicit ConsoleBoxes(ConsoleOutput& console);
  ~ConsoleBoxes();
  ConsoleBoxes(const ConsoleBoxes&) = delete;
  ConsoleBoxes& operator=(const ConsoleBoxes&) = delete;

  // The boxes shown since construction or the last Clear, in order.
  const std::vector<MessageBoxRequest>& Shown() const { return shown_; }
  void Clear() { shown_.clear(); }

 private:
  void Show(const MessageBoxRequest& box);

  ConsoleOutput& console_;
  std::vector<MessageBoxRequest> shown_;
  MessageBoxHandler previous_;
  SystemBoxCatcher systemBoxes_;
};

}  // namespace qm520cli
