#include "platform/ui/win32/afx_menu.h"

#include <map>
#include <memory>

#include "platform/ui/win32/afx_win32.h"

namespace {
std::map<HMENU, std::unique_ptr<CMenu>>& TemporaryMenus() {
  static std::map<HMENU, std::unique_ptr<CMenu>> menus;
  return menus;
}
}  // namespace

CMenu::~CMenu() {
  if (m_owned && m_hMenu) ::DestroyMenu(m_hMenu);
}

BOOL CMenu::LoadMenu(UINT resourceId) {
  HMENU menu = ::LoadMenuA(AfxGetResourceHandle(), MAKEINTRESOURCEA(resourceId));
  if (!menu) return FALSE;
  return Attach(menu);
}

BOOL CMenu::Attach(HMENU menu) {
  if (m_owned && m_hMenu) ::DestroyMenu(m_hMenu);
  m_hMenu = menu;
  m_owned = menu != nullptr;
  return menu != nullptr;
}

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR id, LPCTSTR text) {
  return m_hMenu && ::AppendMenuA(m_hMenu, flags, id, text);
}

int CMenu::GetMenuItemCount() const { return m_hMenu ? ::GetMenuItemCount(m_hMenu) : -1; }

UINT CMenu::GetMenuItemID(int position) const {
  return m_hMenu ? ::GetMenuItemID(m_hMenu, position) : 0xFFFFFFFFu;
}

CMenu* CMenu::GetSubMenu(int position) const {
  return m_hMenu ? FromHandle(::GetSubMenu(m_hMenu, position)) : nullptr;
}

CMenu* CMenu::FromHandle(HMENU menu) {
  if (!menu) return nullptr;
  auto& temporaries = TemporaryMenus();
  if (auto it = temporaries.find(menu); it != temporaries.end()) return it->second.get();
  auto wrapper = std::make_unique<CMenu>();
  wrapper->m_hMenu = menu;
  return temporaries.emplace(menu, std::move(wrapper)).first->second.get();
}
