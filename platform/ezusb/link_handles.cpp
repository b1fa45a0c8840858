#include "platform/ezusb/link_handles.h"

#ifndef _WIN32
#include <pthread.h>
#endif

#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/ezusb/ezusb_link.h"

namespace ezusb {
namespace {

// Each open link, owned here and, for the length of a request, by the thread making it: a
// handle closed by one thread while another's request runs on it goes when that request ends,
// as a Windows handle's object does.
std::mutex g_handlesMutex;
std::map<HANDLE, std::shared_ptr<Link>> g_openLinks;

#ifndef _WIN32
// A child forked while another thread of its parent held the mutex would wait for it forever:
// the thread that would let go is not in the child.
const bool g_forkSafe = [] {
  pthread_atfork([] { g_handlesMutex.lock(); }, [] { g_handlesMutex.unlock(); }, [] { g_handlesMutex.unlock(); });
  return true;
}();
#endif

std::shared_ptr<Link> LinkOf(HANDLE handle) {
  std::lock_guard lock(g_handlesMutex);
  const auto found = g_openLinks.find(handle);
  return found != g_openLinks.end() ? found->second : nullptr;
}

}  // namespace

HANDLE OpenLinkHandle(const char* name, DWORD& error) {
  std::unique_ptr<Link> link = OpenLink(name, error);
  return link ? AdoptLinkHandle(std::move(link)) : nullptr;
}

HANDLE AdoptLinkHandle(std::unique_ptr<Link> link) {
  HANDLE handle = link.get();
  std::lock_guard lock(g_handlesMutex);
  g_openLinks.emplace(handle, std::move(link));
  return handle;
}

bool IsLinkHandle(HANDLE handle) { return LinkOf(handle) != nullptr; }

bool RequestOnLinkHandle(HANDLE handle, DWORD code, const void* in, DWORD inSize, void* out,
                         DWORD outSize, DWORD* bytesReturned, DWORD& error) {
  const std::shared_ptr<Link> link = LinkOf(handle);
  if (!link) {
    error = ERROR_INVALID_HANDLE;
    return false;
  }
  error = link->Request(code, in, inSize, out, outSize, bytesReturned);
  return true;
}

bool CloseLinkHandle(HANDLE handle) {
  std::shared_ptr<Link> link;
  {
    std::lock_guard lock(g_handlesMutex);
    const auto found = g_openLinks.find(handle);
    if (found == g_openLinks.end()) return false;
    link = std::move(found->second);
    g_openLinks.erase(found);
  }
  link.reset();  // unless a request still runs on it: releases the claim and closes the device
  return true;
}

}  // namespace ezusb
