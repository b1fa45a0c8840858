/*
 * Hands out Link pointers as handles and keeps the set of those still open under one mutex.
 * Opening records the pointer and gives up its unique_ptr; later calls look the handle up before
 * using it, and CloseLinkHandle does the delete.
 */
#include "platform/ezusb/link_handles.h"

#include <memory>
#include <mutex>
#include <set>

#include "platform/ezusb/ezusb_link.h"

namespace ezusb {
namespace {

std::mutex g_handlesMutex;
std::set<Link*> g_openLinks;

Link* LinkOf(HANDLE handle) {
  // The value is only compared with the set's entries here, not dereferenced, so a foreign handle
  // just yields null.
  auto* link = static_cast<Link*>(handle);
  std::lock_guard lock(g_handlesMutex);
  return g_openLinks.count(link) != 0 ? link : nullptr;
}

}  // namespace

HANDLE OpenLinkHandle(const char* name, DWORD& error) {
  std::unique_ptr<Link> link = OpenLink(name, error);
  if (!link) return nullptr;
  std::lock_guard lock(g_handlesMutex);
  g_openLinks.insert(link.get());
  return link.release();
}

bool IsLinkHandle(HANDLE handle) { return LinkOf(handle) != nullptr; }

bool RequestOnLinkHandle(HANDLE handle, DWORD code, const void* in, DWORD inSize, void* out,
                         DWORD outSize, DWORD* bytesReturned, DWORD& error) {
  Link* link = LinkOf(handle);
  if (link == nullptr) {
    error = ERROR_INVALID_HANDLE;
    return false;
  }
  error = link->Request(code, in, inSize, out, outSize, bytesReturned);
  return true;
}

bool CloseLinkHandle(HANDLE handle) {
  auto* link = static_cast<Link*>(handle);
  {
    std::lock_guard lock(g_handlesMutex);
    // Of two concurrent closes only one erases the entry; the other returns false, so the link is
    // deleted once.
    if (g_openLinks.erase(link) == 0) return false;
  }
  delete link;  // releases the claim and closes the device
  return true;
}

}  // namespace ezusb
