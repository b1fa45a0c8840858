// Internal: shows a CMenu through Qt. Choosing an item calls onCommand with its id.
#pragma once

#include <functional>

#include "platform/ui/qt/afx_menu.h"

class QMenu;
class QMenuBar;

void AfxFillQtMenu(QMenu* target, const CMenu& menu, const std::function<void(UINT)>& onCommand);
void AfxFillQtMenuBar(QMenuBar* target, const CMenu& menu,
                      const std::function<void(UINT)>& onCommand);
// The menu id of a Qt action made by the functions above, 0 for none.
UINT AfxQtActionCommand(const class QAction* action);
