// Menus as menu handles: the program's menu resources and the system's menu calls.
#include "platform/ui/common/afx_backend.h"
#include "platform/ui/common/afx_menu.h"
#include "platform/ui/win32/afx_win32.h"

void AfxBackendDestroyMenu(HMENU menu) { ::DestroyMenu(menu); }

BOOL CMenu::LoadMenu(UINT resourceId) {
  HMENU menu = ::LoadMenuA(AfxGetResourceHandle(), MAKEINTRESOURCEA(resourceId));
  if (!menu) return FALSE;
  // Ownership is taken only after a successful load, so a failed one leaves the handle already
  // held unchanged.
  Own(menu);
  return TRUE;
}

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR id, LPCTSTR text) {
  return m_hMenu && ::AppendMenuA(m_hMenu, flags, id, text);
}

int CMenu::GetMenuItemCount() const { return m_hMenu ? ::GetMenuItemCount(m_hMenu) : -1; }

// 0xFFFFFFFF comes back for an object without a menu and for a position that doesn't exist, as
// well as for a drop-down, so it doesn't alone prove a submenu.
UINT CMenu::GetMenuItemID(int position) const {
  return m_hMenu ? ::GetMenuItemID(m_hMenu, position) : 0xFFFFFFFFu;
}

CMenu* CMenu::GetSubMenu(int position) const {
  return m_hMenu ? FromHandle(::GetSubMenu(m_hMenu, position)) : nullptr;
}
