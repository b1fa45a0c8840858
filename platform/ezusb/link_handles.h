// Open driver links as the HANDLEs a Win32 caller holds. Only handles handed out and not yet
// closed are links, so a closed or foreign handle is refused as Windows refuses it instead of
// being used.
#pragma once

#include <memory>

#include "platform/win32/win32.h"

namespace ezusb {

class Link;

// Opens the link that name ("2qm5s-N") names (OpenLink). Null on failure, with error set.
HANDLE OpenLinkHandle(const char* name, DWORD& error);
// Hands out an opened link as a handle (OpenLinkHandle's second half).
HANDLE AdoptLinkHandle(std::unique_ptr<Link> link);
// Whether handle is an open link.
bool IsLinkHandle(HANDLE handle);
// One request on an open link: false with ERROR_INVALID_HANDLE in error when handle is none.
bool RequestOnLinkHandle(HANDLE handle, DWORD code, const void* in, DWORD inSize, void* out,
                         DWORD outSize, DWORD* bytesReturned, DWORD& error);
// Closes an open link (ending its hold when it had its own, once a request that another thread
// runs on it has ended); false when handle is none.
bool CloseLinkHandle(HANDLE handle);

}  // namespace ezusb
