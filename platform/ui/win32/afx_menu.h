// CMenu: a framework object standing for one menu handle: the program's menu resources, a
// window's menu bar and its window menu.
#pragma once

#include "platform/ui/common/afx_types.h"

class CMenu {
 public:
  CMenu() = default;
  // Destroys a menu this object loaded or attached; temporaries only wrap.
  ~CMenu();
  CMenu(const CMenu&) = delete;
  CMenu& operator=(const CMenu&) = delete;

  BOOL LoadMenu(UINT resourceId);
  BOOL Attach(HMENU menu);
  BOOL AppendMenu(UINT flags, UINT_PTR id = 0, LPCTSTR text = nullptr);

  int GetMenuItemCount() const;
  // The command id at a position: 0 for a separator, 0xFFFFFFFF for a drop-down.
  UINT GetMenuItemID(int position) const;
  CMenu* GetSubMenu(int position) const;

  // A temporary object for a menu handle, kept by the framework; null for a null handle.
  static CMenu* FromHandle(HMENU menu);

  HMENU m_hMenu = nullptr;

 private:
  bool m_owned = false;
};
