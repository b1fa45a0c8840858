/*
 * Finds handlers by walking the tables from the most derived class towards the base, so a derived
 * entry hides a base entry for the same message or command.
 */
#include "platform/ui/common/afx_msgmap.h"

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
  // The null base ends the walk in FindMessageEntry.
  static const AFX_MSGMAP map{nullptr, {}};
  return &map;
}

const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(UINT message, UINT id) const {
  for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->base) {
    for (const AFX_MSGMAP_ENTRY& entry : map->entries) {
      if (entry.message == message && (message != WM_COMMAND || entry.id == id)) return &entry;
    }
  }
  return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT id) {
  const AFX_MSGMAP_ENTRY* entry = FindMessageEntry(WM_COMMAND, id);
  if (!entry) return FALSE;
  entry->handler(*this, id, 0);
  return TRUE;
}
