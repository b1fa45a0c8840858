// Inside the emulator's usbdevfs node: reading a request's argument from the program that made
// it, and answering the request.
#pragma once

#include <umockdev.h>

#include <cstddef>

namespace qm520emu {

// The part of the program's memory that data points to at offset, length bytes; null when it
// cannot be read. It belongs to data, which keeps it until the request is answered: whoever
// keeps it longer takes a reference of their own.
inline UMockdevIoctlData* Resolve(UMockdevIoctlData* data, std::size_t offset, std::size_t length) {
  GError* error = nullptr;
  UMockdevIoctlData* resolved = umockdev_ioctl_data_resolve(data, offset, length, &error);
  if (error) g_error_free(error);
  // umockdev hands over a reference besides data's own; kept, it would hold the memory (and
  // everything resolved from it) for good.
  if (resolved) g_object_unref(resolved);
  return resolved;
}

inline void Finish(UMockdevIoctlClient* client, long result, int error = 0) {
  umockdev_ioctl_client_complete(client, result, error);
}

}  // namespace qm520emu
