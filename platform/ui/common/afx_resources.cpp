/*
 * Keeps one program-wide list of resource tables and answers lookups by id. Registration objects
 * add their table when constructed and remove it when destroyed; each finder hands a search of one
 * table to FindInTables, which stops at the first match. The list holds pointers only, so a table
 * must outlive its registration, and the dialog, menu and icon results stay owned by the program's
 * data.
 */
#include "platform/ui/common/afx_resources.h"

#include <algorithm>
#include <cstring>

namespace {

// Created on first call, so global registrations in other source files can add tables whatever the
// order of static initialisation.
std::vector<const AfxResourceTable*>& Tables() {
  static std::vector<const AfxResourceTable*> tables;
  return tables;
}

template <class Found, class Pick>
Found FindInTables(Pick pick) {
  for (auto it = Tables().rbegin(); it != Tables().rend(); ++it) {
    if (Found found = pick(**it)) return found;
  }
  return nullptr;
}

}  // namespace

AfxResourceRegistration::AfxResourceRegistration(const AfxResourceTable& table) : table_(&table) {
  Tables().push_back(table_);
}

AfxResourceRegistration::~AfxResourceRegistration() {
  auto& tables = Tables();
  // Drops every entry for this table, even if it was registered twice.
  tables.erase(std::remove(tables.begin(), tables.end(), table_), tables.end());
}

const AfxDialogTemplate* AfxFindDialogTemplate(UINT id) {
  return FindInTables<const AfxDialogTemplate*>([id](const AfxResourceTable& t) {
    auto it = std::find_if(t.dialogs.begin(), t.dialogs.end(), [id](auto* d) { return d->id == id; });
    return it == t.dialogs.end() ? nullptr : *it;
  });
}

const AfxMenuTemplate* AfxFindMenuTemplate(UINT id) {
  return FindInTables<const AfxMenuTemplate*>([id](const AfxResourceTable& t) {
    auto it = std::find_if(t.menus.begin(), t.menus.end(), [id](auto* m) { return m->id == id; });
    return it == t.menus.end() ? nullptr : *it;
  });
}

const AfxIconResource* AfxFindIconResource(UINT id) {
  return FindInTables<const AfxIconResource*>([id](const AfxResourceTable& t) -> const AfxIconResource* {
    auto it = std::find_if(t.icons.begin(), t.icons.end(), [id](auto& i) { return i.id == id; });
    return it == t.icons.end() ? nullptr : &*it;
  });
}

#ifndef _WIN32
std::string AfxLoadString(UINT id) {
  const AfxStringResource* found =
      FindInTables<const AfxStringResource*>([id](const AfxResourceTable& t) -> const AfxStringResource* {
        auto it = std::find_if(t.strings.begin(), t.strings.end(), [id](auto& s) { return s.id == id; });
        return it == t.strings.end() ? nullptr : &*it;
      });
  // An entry with null text reads as empty, yet it still hides the same id in older tables.
  return found && found->text ? found->text : "";
}
#endif

const std::vector<const AfxResourceTable*>& AfxRegisteredResourceTables() { return Tables(); }
