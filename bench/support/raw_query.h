// For the benchmarks: the query exchange made with libusb directly, and a count of the message
// boxes the library shows.
#pragma once

#include <libusb.h>

#include <cstdio>

#include "platform/ui/core/afx_core.h"

// On a handle that holds the claim: bulk OUT of the 1-byte query on pipe 0, bulk IN of its
// 8-byte reply on pipe 2. Whether both went through whole.
inline bool RawQueryExchange(libusb_device_handle* handle) {
  constexpr unsigned char kCommandOut = 0x02;
  constexpr unsigned char kReplyIn = 0x86;
  constexpr unsigned kTimeoutMs = 3000;
  constexpr unsigned char kQuery = 0x05;
  unsigned char command = kQuery;
  unsigned char reply[8];
  int moved = 0;
  return libusb_bulk_transfer(handle, kCommandOut, &command, 1, &moved, kTimeoutMs) == 0 &&
         libusb_bulk_transfer(handle, kReplyIn, reply, sizeof reply, &moved, kTimeoutMs) == 0 &&
         moved == sizeof reply;
}

// Answers every message box with OK, printing its text after program's name and counting it in
// boxes (which must outlive the hook).
inline void CountMessageBoxes(const char* program, int& boxes) {
  AfxSetMessageBoxHook([program, &boxes](const MessageBoxRequest& box) {
    std::fprintf(stderr, "%s: %s\n", program, box.text.c_str());
    ++boxes;
    return IDOK;
  });
}
