// The EZ-USB driver's five requests as the double carries them out on a controller model: the
// record decoded from its little-endian bytes, one transfer, and the outcome as a Windows error.
#pragma once

#include <windows.h>

#include <cstdint>

#include "emulator/controller_model.h"

namespace qm520win {

constexpr DWORD kVendorRequestCode = 0x222014;
constexpr DWORD kVendorOrClassRequestCode = 0x222059;
constexpr DWORD kAnchorDownloadCode = 0x22206D;
constexpr DWORD kBulkWriteCode = 0x222051;
constexpr DWORD kBulkReadCode = 0x22204E;

// The record size of a control code, 0 for a code the driver does not know.
DWORD RecordSizeOf(DWORD code);
// Whether the code's data flows from the host to the device (for 0x222059 the record says).
bool SendsData(DWORD code, const BYTE* record);

// Runs one request on model. data is the second buffer (dataSize bytes); moved receives the
// bytes transferred. Returns ERROR_SUCCESS or the error the driver reports: 31 for a stalled
// transfer, 121 for one that never completes, 1167 for a controller that went away, 234 for a
// reply longer than the buffer, 87 for a record the driver refuses, 1 for an unknown code.
DWORD RunRequest(qm520emu::ControllerModel& model, qm520emu::UrbToken token, DWORD code,
                 const BYTE* record, DWORD recordSize, BYTE* data, DWORD dataSize, DWORD& moved);

}  // namespace qm520win
