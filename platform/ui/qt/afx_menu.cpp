#include "platform/ui/qt/afx_menu.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QVariant>

#include "platform/ui/common/afx_resources.h"
#include "platform/ui/qt/afx_menu_qt.h"

namespace {

void AppendTemplateItems(CMenu& menu, const std::vector<AfxMenuItem>& items) {
  for (const AfxMenuItem& item : items) {
    if (item.flags & MF_POPUP) {
      auto popup = std::make_unique<CMenu>();
      AppendTemplateItems(*popup, item.items);
      menu.AppendMenu(item.flags, std::move(popup), item.text);
    } else {
      menu.AppendMenu(item.flags, item.id, item.text);
    }
  }
}

constexpr char kCommandProperty[] = "afxCommand";

}  // namespace

BOOL CMenu::LoadMenu(UINT resourceId) {
  const AfxMenuTemplate* found = AfxFindMenuTemplate(resourceId);
  if (!found) return FALSE;
  m_items.clear();
  AppendTemplateItems(*this, found->items);
  return TRUE;
}

BOOL CMenu::AppendMenu(UINT flags, UINT id, LPCTSTR text) {
  Item item;
  item.flags = flags;
  item.id = (flags & (MF_SEPARATOR | MF_POPUP)) ? 0 : id;
  item.text = (flags & MF_SEPARATOR) || !text ? "" : text;
  m_items.push_back(std::move(item));
  return TRUE;
}

BOOL CMenu::AppendMenu(UINT flags, std::unique_ptr<CMenu> popup, LPCTSTR text) {
  if (!popup) return FALSE;
  Item item;
  item.flags = flags | MF_POPUP;
  item.text = text ? text : "";
  item.popup = std::move(popup);
  m_items.push_back(std::move(item));
  return TRUE;
}

UINT CMenu::GetMenuItemID(int position) const {
  if (position < 0 || position >= GetMenuItemCount()) return 0xFFFFFFFFu;
  const Item& item = m_items[static_cast<std::size_t>(position)];
  return (item.flags & MF_POPUP) ? 0xFFFFFFFFu : item.id;
}

CMenu* CMenu::GetSubMenu(int position) const {
  if (position < 0 || position >= GetMenuItemCount()) return nullptr;
  return m_items[static_cast<std::size_t>(position)].popup.get();
}

std::unique_ptr<CMenu> CMenu::MakeDefaultSystemMenu() {
  // Moving the window belongs to the window manager; closing is the one item left to us.
  auto menu = std::make_unique<CMenu>();
  menu->AppendMenu(MF_STRING, SC_CLOSE, "&Close\tAlt+F4");
  return menu;
}

void AfxFillQtMenu(QMenu* target, const CMenu& menu, const std::function<void(UINT)>& onCommand) {
  for (const CMenu::Item& item : menu.Items()) {
    if (item.flags & MF_SEPARATOR) {
      target->addSeparator();
    } else if (item.popup) {
      AfxFillQtMenu(target->addMenu(QString::fromStdString(item.text)), *item.popup, onCommand);
    } else {
      // MF_HELP (right-justify) has no meaning inside a drop-down and is ignored there.
      QAction* action = target->addAction(QString::fromStdString(item.text));
      const UINT id = item.id;
      action->setProperty(kCommandProperty, id);
      QObject::connect(action, &QAction::triggered, target, [onCommand, id] { onCommand(id); });
    }
  }
}

void AfxFillQtMenuBar(QMenuBar* target, const CMenu& menu,
                      const std::function<void(UINT)>& onCommand) {
  for (const CMenu::Item& item : menu.Items()) {
    if (item.popup) {
      AfxFillQtMenu(target->addMenu(QString::fromStdString(item.text)), *item.popup, onCommand);
    } else if (!(item.flags & MF_SEPARATOR)) {
      QAction* action = target->addAction(QString::fromStdString(item.text));
      const UINT id = item.id;
      action->setProperty(kCommandProperty, id);
      QObject::connect(action, &QAction::triggered, target, [onCommand, id] { onCommand(id); });
    }
  }
}

UINT AfxQtActionCommand(const QAction* action) {
  const QVariant id = action ? action->property(kCommandProperty) : QVariant();
  return id.isValid() ? id.toUInt() : 0;
}
