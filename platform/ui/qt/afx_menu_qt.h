// Internal: what an HMENU stands for on Qt, a menu held as data (items with flags, ids and
// texts, drop-downs nested), and how Qt menus show it. Choosing an item calls onCommand with
// its id.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/common/afx_handles.h"

class QMenu;
class QMenuBar;

struct AfxMenuData {
  struct Item {
    UINT flags = MF_STRING;
    UINT id = 0;
    std::string text;
    std::unique_ptr<AfxMenuData> popup;  // MF_POPUP
  };
  std::vector<Item> items;
};

// A window menu as a dialog frame has it before the dialog adds to it.
std::unique_ptr<AfxMenuData> AfxMakeDefaultSystemMenu();

void AfxFillQtMenu(QMenu* target, const AfxMenuData& menu, const std::function<void(UINT)>& onCommand);
void AfxFillQtMenuBar(QMenuBar* target, const AfxMenuData& menu, const std::function<void(UINT)>& onCommand);
