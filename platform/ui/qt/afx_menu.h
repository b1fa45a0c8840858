// CMenu: a menu as data (items with flags, ids and texts, drop-downs nested), loaded from a
// menu resource or built with AppendMenu. Windows show it through Qt menus.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/common/afx_handles.h"

class CMenu {
 public:
  struct Item {
    UINT flags = MF_STRING;
    UINT id = 0;
    std::string text;
    std::unique_ptr<CMenu> popup;  // MF_POPUP
  };

  BOOL LoadMenu(UINT resourceId);
  BOOL AppendMenu(UINT flags, UINT id = 0, LPCTSTR text = nullptr);
  // Appends a drop-down holding popup.
  BOOL AppendMenu(UINT flags, std::unique_ptr<CMenu> popup, LPCTSTR text);

  int GetMenuItemCount() const { return static_cast<int>(m_items.size()); }
  // The command id at a position: 0 for a separator, 0xFFFFFFFF for a drop-down.
  UINT GetMenuItemID(int position) const;
  CMenu* GetSubMenu(int position) const;
  const std::vector<Item>& Items() const { return m_items; }

  // A window menu as a dialog frame has it before the dialog adds to it.
  static std::unique_ptr<CMenu> MakeDefaultSystemMenu();

 private:
  std::vector<Item> m_items;
};
