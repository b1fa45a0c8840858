// The menu object's members that need no toolkit: ownership and the temporary objects.
#include "platform/ui/common/afx_menu.h"

#include <map>
#include <memory>

#include "platform/ui/common/afx_backend.h"

namespace {
std::map<HMENU, std::unique_ptr<CMenu>>& TemporaryMenus() {
  static std::map<HMENU, std::unique_ptr<CMenu>> menus;
  return menus;
}
}  // namespace

CMenu::~CMenu() {
  // Wrappers made by FromHandle keep m_owned false, so destroying one leaves the menu itself
  // alone.
  if (m_owned && m_hMenu) AfxBackendDestroyMenu(m_hMenu);
}

void CMenu::Own(HMENU menu) {
  if (m_owned && m_hMenu) AfxBackendDestroyMenu(m_hMenu);
  m_hMenu = menu;
  // A null menu leaves the object empty and owning nothing.
  m_owned = menu != nullptr;
}

CMenu* CMenu::FromHandle(HMENU menu) {
  if (!menu) return nullptr;
  auto& temporaries = TemporaryMenus();
  // The map owns the wrapper, so callers must not delete it; asking again for the same handle
  // returns the same object.
  if (auto it = temporaries.find(menu); it != temporaries.end()) return it->second.get();
  auto wrapper = std::make_unique<CMenu>();
  wrapper->m_hMenu = menu;
  return temporaries.emplace(menu, std::move(wrapper)).first->second.get();
}
