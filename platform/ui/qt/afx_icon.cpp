/*
 * Loads icon resources from XPM data into a cache that owns them, and reports the icon size that
 * dialogs use for icon controls.
 */
#include "platform/ui/common/afx_handles.h"
#include "platform/ui/qt/afx_icon.h"

#include <map>
#include <memory>

#include "platform/ui/common/afx_resources.h"

// The returned handle belongs to the cache and stays valid while the program runs, so callers must
// not delete it. Failures aren't cached; a missing id is looked up again on each call.
HICON AfxLoadIconResource(UINT id) {
  static std::map<UINT, std::unique_ptr<AfxIcon>> loaded;
  if (auto it = loaded.find(id); it != loaded.end()) return it->second.get();
  const AfxIconResource* resource = AfxFindIconResource(id);
  if (!resource) return nullptr;
  QPixmap pixmap(resource->xpm);
  if (pixmap.isNull()) return nullptr;
  return loaded.emplace(id, std::make_unique<AfxIcon>(pixmap)).first->second.get();
}

// An index that isn't handled gives 0.
int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXICON:
    case SM_CYICON:
      return 32;
    default:
      return 0;
  }
}
