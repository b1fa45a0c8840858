/*
 * Keeps one link name for the whole process, copied from the default on first use.
 */
#include "updater/transfer/driver_link.h"

#include <cstring>

namespace {

constexpr int kMaxInstance = 64;

char g_transferLinkName[sizeof kDefaultLinkName] = {};

char* LinkName() {
  if (g_transferLinkName[0] == '\0') std::memcpy(g_transferLinkName, kDefaultLinkName, sizeof kDefaultLinkName);
  return g_transferLinkName;
}

}  // namespace

bool SelectTransferInstance(int instance) {
  if (instance < 0 || instance > kMaxInstance) return false;
  // The instance is always one character, so the length never changes: 3 gives '3', 10 gives ':'
  // and 64 gives 'p'.
  LinkName()[kLinkInstanceIndex] = static_cast<char>('0' + instance);
  return true;
}

const char* TransferLinkName() { return LinkName(); }
