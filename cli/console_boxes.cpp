/*
 * Takes over the message box presenter for the object's lifetime: each box is recorded, printed as
 * one line and answered at once.
 */
#include "cli/console_boxes.h"

namespace qm520cli {

ConsoleBoxes::ConsoleBoxes(ConsoleOutput& console) : console_(console) {
  previous_ = AfxSetMessageBoxPresenter([this](const MessageBoxRequest& box) {
    shown_.push_back(box);
    console_.Line(box.caption + ": " + OneLine(box.text));
    return (box.type & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK;
  });
}

ConsoleBoxes::~ConsoleBoxes() { AfxSetMessageBoxPresenter(std::move(previous_)); }

}  // namespace qm520cli
