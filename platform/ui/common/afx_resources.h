// Resources held as data: dialog templates, menus, strings and icons, addressed by numeric id
// as the program's resource script would give them. A program registers its table once, with
// a global AfxResourceRegistration; the framework looks resources up by id.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/common/afx_types.h"

enum class AfxControlKind { PushButton, Static, StaticIcon, ProgressBar };

// One control of a dialog template. Position and size are in dialog units.
struct AfxDialogItem {
  int id;
  AfxControlKind kind;
  const char* text;  // for StaticIcon: unused (see iconId)
  DWORD style;
  short x, y, cx, cy;
  UINT iconId = 0;  // StaticIcon: the icon resource shown
};

// A dialog template: window styles, client size in dialog units, font, menu and controls in
// template order (which is also the tab order).
struct AfxDialogTemplate {
  UINT id;
  const char* caption;
  DWORD style;
  DWORD exStyle;
  short x, y, cx, cy;
  const char* fontFace;
  int fontPointSize;
  UINT menuId;  // 0: none
  std::vector<AfxDialogItem> items;
};

// A menu item: a command, a separator, or a drop-down with its own items.
struct AfxMenuItem {
  UINT flags;  // MF_STRING, MF_SEPARATOR, MF_POPUP, MF_HELP
  UINT id;
  const char* text;
  std::vector<AfxMenuItem> items;  // MF_POPUP only
};

struct AfxMenuTemplate {
  UINT id;
  std::vector<AfxMenuItem> items;  // the bar's drop-downs
};

struct AfxStringResource {
  UINT id;
  const char* text;
};

// An icon as XPM data (one image).
struct AfxIconResource {
  UINT id;
  const char* const* xpm;
};

struct AfxResourceTable {
  std::vector<const AfxDialogTemplate*> dialogs;
  std::vector<const AfxMenuTemplate*> menus;
  std::vector<AfxStringResource> strings;
  std::vector<AfxIconResource> icons;
};

// Adds a table to the ones the framework searches; later tables are searched first.
class AfxResourceRegistration {
 public:
  explicit AfxResourceRegistration(const AfxResourceTable& table);
  ~AfxResourceRegistration();
  AfxResourceRegistration(const AfxResourceRegistration&) = delete;
  AfxResourceRegistration& operator=(const AfxResourceRegistration&) = delete;

 private:
  const AfxResourceTable* table_;
};

const AfxDialogTemplate* AfxFindDialogTemplate(UINT id);
const AfxMenuTemplate* AfxFindMenuTemplate(UINT id);
const AfxIconResource* AfxFindIconResource(UINT id);
// The string with this id, or empty when there is none. On Windows it comes from the program's
// string table resource, which the resource script generated from these tables holds.
std::string AfxLoadString(UINT id);
// The registered tables, the first registered first.
const std::vector<const AfxResourceTable*>& AfxRegisteredResourceTables();
