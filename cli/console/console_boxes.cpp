/*
 * Puts every message box of the process on stderr as one line, with advice where there is any, and
 * answers it without a user.
 */
#include "cli/console/console_boxes.h"

#include "cli/console/error_code_advice.h"

namespace qm520cli {

ConsoleBoxes::ConsoleBoxes(ConsoleOutput& console)
    : console_(console), systemBoxes_([this](const MessageBoxRequest& box) { Show(box); }) {
  previous_ = AfxSetMessageBoxPresenter([this](const MessageBoxRequest& box) {
    Show(box);
    // Icon bits are masked off first, so MB_YESNO | MB_ICONERROR still gets IDYES.
    return (box.type & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK;
  });
}

void ConsoleBoxes::Show(const MessageBoxRequest& box) {
  shown_.push_back(box);
  const std::string text = OneLine(box.text);
  console_.Line(box.caption + ": " + text);
  if (const auto advice = ErrorCodeAdvice(text)) console_.Line("qm520: " + *advice);
}

ConsoleBoxes::~ConsoleBoxes() { AfxSetMessageBoxPresenter(std::move(previous_)); }

}  // namespace qm520cli
