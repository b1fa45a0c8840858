// Menus as data: the program's menu tables loaded into items, shown through Qt menus.
#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "platform/ui/common/afx_backend.h"
#include "platform/ui/common/afx_menu.h"
#include "platform/ui/common/afx_resources.h"
#include "platform/ui/qt/afx_menu_qt.h"

namespace {

// Turns menu tables into a tree of owned items and that tree into Qt menus. Loading copies a
// template recursively, each drop-down becoming a nested AfxMenuData that its item owns;
// AppendMenu adds to the same tree, and the position lookups read it. The fill functions walk the
// finished tree once, so items added afterwards do not appear in a Qt menu already filled.
void AppendTemplateItems(AfxMenuData& menu, const std::vector<AfxMenuItem>& items) {
  for (const AfxMenuItem& item : items) {
    // This reference survives the recursion below, which grows the popup's own item list and not
    // this one.
    AfxMenuData::Item& added = menu.items.emplace_back();
    added.flags = item.flags;
    if (!(item.flags & MF_SEPARATOR) && item.text) added.text = item.text;
    if (item.flags & MF_POPUP) {
      added.popup = std::make_unique<AfxMenuData>();
      AppendTemplateItems(*added.popup, item.items);
    } else if (!(item.flags & MF_SEPARATOR)) {
      added.id = item.id;
    }
  }
}

}  // namespace

void AfxBackendDestroyMenu(HMENU menu) { delete menu; }

BOOL CMenu::LoadMenu(UINT resourceId) {
  const AfxMenuTemplate* found = AfxFindMenuTemplate(resourceId);
  if (!found) return FALSE;
  // Built apart from the current menu, so an unknown id returns above with the object unchanged.
  auto menu = std::make_unique<AfxMenuData>();
  AppendTemplateItems(*menu, found->items);
  Own(menu.release());
  return TRUE;
}

// For MF_POPUP, id carries the address of an AfxMenuData, and the new item takes ownership of it:
// the caller must not delete it afterwards. Without a menu, or with a zero popup address, nothing
// is added.
BOOL CMenu::AppendMenu(UINT flags, UINT_PTR id, LPCTSTR text) {
  if (!m_hMenu) return FALSE;
  AfxMenuData::Item item;
  item.flags = flags;
  if (flags & MF_POPUP) {
    if (!id) return FALSE;
    item.popup.reset(reinterpret_cast<AfxMenuData*>(id));
  } else if (!(flags & MF_SEPARATOR)) {
    item.id = static_cast<UINT>(id);
  }
  item.text = (flags & MF_SEPARATOR) || !text ? "" : text;
  m_hMenu->items.push_back(std::move(item));
  return TRUE;
}

int CMenu::GetMenuItemCount() const { return m_hMenu ? static_cast<int>(m_hMenu->items.size()) : -1; }

UINT CMenu::GetMenuItemID(int position) const {
  // Without a menu the count is -1, so position 0 already fails here (0 >= -1) and m_hMenu is not
  // dereferenced.
  if (position < 0 || position >= GetMenuItemCount()) return 0xFFFFFFFFu;
  const AfxMenuData::Item& item = m_hMenu->items[static_cast<std::size_t>(position)];
  return (item.flags & MF_POPUP) ? 0xFFFFFFFFu : item.id;
}

CMenu* CMenu::GetSubMenu(int position) const {
  if (position < 0 || position >= GetMenuItemCount()) return nullptr;
  return FromHandle(m_hMenu->items[static_cast<std::size_t>(position)].popup.get());
}

std::unique_ptr<AfxMenuData> AfxMakeDefaultSystemMenu() {
  // Moving the window belongs to the window manager; closing is the one item left to us.
  auto menu = std::make_unique<AfxMenuData>();
  AfxMenuData::Item& close = menu->items.emplace_back();
  close.id = SC_CLOSE;
  close.text = "&Close\tAlt+F4";
  return menu;
}

void AfxFillQtMenu(QMenu* target, const AfxMenuData& menu, const std::function<void(UINT)>& onCommand) {
  for (const AfxMenuData::Item& item : menu.items) {
    if (item.flags & MF_SEPARATOR) {
      target->addSeparator();
    } else if (item.popup) {
      AfxFillQtMenu(target->addMenu(QString::fromStdString(item.text)), *item.popup, onCommand);
    } else {
      // MF_HELP (right-justify) has no meaning inside a drop-down and is ignored there.
      QAction* action = target->addAction(QString::fromStdString(item.text));
      const UINT id = item.id;
      // The lambda holds copies of the callback and id, so a click needs nothing from the menu
      // data. With target as context, the connection ends when that menu is destroyed.
      QObject::connect(action, &QAction::triggered, target, [onCommand, id] { onCommand(id); });
    }
  }
}

// Unlike in a drop-down, separators are skipped here, and an item without a popup becomes a
// directly clickable entry on the bar.
void AfxFillQtMenuBar(QMenuBar* target, const AfxMenuData& menu, const std::function<void(UINT)>& onCommand) {
  for (const AfxMenuData::Item& item : menu.items) {
    if (item.popup) {
      AfxFillQtMenu(target->addMenu(QString::fromStdString(item.text)), *item.popup, onCommand);
    } else if (!(item.flags & MF_SEPARATOR)) {
      QAction* action = target->addAction(QString::fromStdString(item.text));
      const UINT id = item.id;
      QObject::connect(action, &QAction::triggered, target, [onCommand, id] { onCommand(id); });
    }
  }
}
