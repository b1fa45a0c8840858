// CMenu: a framework object standing for one menu: one of the program's menu resources, or a
// window's window menu. A menu that the object loaded is destroyed with it; the temporary
// objects of FromHandle only wrap.
#pragma once

#include "platform/ui/common/afx_handles.h"

class CMenu {
 public:
  CMenu() = default;
  ~CMenu();
  CMenu(const CMenu&) = delete;
  CMenu& operator=(const CMenu&) = delete;

  BOOL LoadMenu(UINT resourceId);
  // flags MF_STRING, MF_SEPARATOR or MF_POPUP (id is then the drop-down's HMENU, which the
  // menu takes over); MF_HELP right-justifies an item of a menu bar.
  BOOL AppendMenu(UINT flags, UINT_PTR id = 0, LPCTSTR text = nullptr);

  int GetMenuItemCount() const;
  // The command id at a position: 0 for a separator, 0xFFFFFFFF for a drop-down.
  UINT GetMenuItemID(int position) const;
  CMenu* GetSubMenu(int position) const;

  // A temporary object for a menu handle, kept by the framework; null for a null handle.
  static CMenu* FromHandle(HMENU menu);

  HMENU m_hMenu = nullptr;

 private:
  // Makes menu this object's own, destroying the one it owned before.
  void Own(HMENU menu);

  bool m_owned = false;
};
