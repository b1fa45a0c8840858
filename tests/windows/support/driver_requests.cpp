#include "tests/windows/support/driver_requests.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

namespace qm520win {
namespace {

using qm520emu::Completion;
using qm520emu::SetupPacket;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kTypeVendor = 0x40;
constexpr std::uint8_t kDirectionIn = 0x80;
constexpr std::uint8_t kFirmwareLoadRequest = 0xA0;

// Low byte first: the bytes 0x34 0x12 give 0x1234. Reading byte by byte works at any alignment;
// the caller makes sure that the record reaches that far.
std::uint16_t U16At(const BYTE* record, std::size_t offset) {
  return static_cast<std::uint16_t>(record[offset] | record[offset + 1] << 8);
}

// Each byte is widened to unsigned before its shift, because a top byte of 0x80 or more shifted by
// 24 as an int would run into the sign bit.
std::uint32_t U32At(const BYTE* record, std::size_t offset) {
  return static_cast<std::uint32_t>(record[offset]) | static_cast<std::uint32_t>(record[offset + 1]) << 8 |
         static_cast<std::uint32_t>(record[offset + 2]) << 16 | static_cast<std::uint32_t>(record[offset + 3]) << 24;
}

// The model reports 0 or a negative errno value.
DWORD ErrorOf(int status) {
  switch (status) {
    case 0: return ERROR_SUCCESS;
    case -ENODEV: return ERROR_DEVICE_NOT_CONNECTED;
    case -EOVERFLOW: return ERROR_MORE_DATA;
    case -ENOENT: return ERROR_INVALID_PARAMETER;
    default: return ERROR_GEN_FAILURE;  // a stall, and whatever else the device did wrong
  }
}

// Ends a transfer: a pending one is given up as the driver's timeout would, a completed one
// hands its IN data to the caller's buffer.
// How long a request waits for code on the chip's core (the helper firmware) to answer it.
constexpr std::chrono::milliseconds kCodeAnswerTimeout{5000};

DWORD Finish(qm520emu::ControllerModel& model, qm520emu::UrbToken token,
             std::optional<Completion> completion, BYTE* data, DWORD dataSize, DWORD& moved) {
  // Code on the chip's core (the helper firmware) answers on its own thread: wait for it.
  if (!completion && model.WaitsForCode(token)) completion = model.AwaitCompletion(token, kCodeAnswerTimeout);
  if (!completion) {
    model.Cancel(token);
    return ERROR_SEM_TIMEOUT;
  }
  const std::size_t copied = std::min<std::size_t>(completion->data.size(), dataSize);
  if (copied > 0) std::memcpy(data, completion->data.data(), copied);
  moved = static_cast<DWORD>(completion->data.empty() ? completion->actual : copied);
  return ErrorOf(completion->status);
}

Bytes BytesOf(const BYTE* data, DWORD size) { return data ? Bytes(data, data + size) : Bytes{}; }

}  // namespace

// RunRequest takes these sizes as minimums, so a longer record is accepted and its extra bytes are
// ignored.
DWORD RecordSizeOf(DWORD code) {
  switch (code) {
    case kVendorRequestCode:
    case kVendorOrClassRequestCode: return 10;
    case kAnchorDownloadCode: return 2;
    case kBulkWriteCode:
    case kBulkReadCode: return 4;
    default: return 0;
  }
}

// kVendorRequestCode gives false although it sends to the device, because its byte rides in the
// record and not in the second buffer. A null record also gives false.
bool SendsData(DWORD code, const BYTE* record) {
  switch (code) {
    case kAnchorDownloadCode:
    case kBulkWriteCode: return true;
    case kVendorOrClassRequestCode: return record != nullptr && record[0] == 0;
    default: return false;
  }
}

DWORD RunRequest(qm520emu::ControllerModel& model, qm520emu::UrbToken token, DWORD code,
                 const BYTE* record, DWORD recordSize, BYTE* data, DWORD dataSize, DWORD& moved) {
  moved = 0;
  const DWORD expected = RecordSizeOf(code);
  if (expected == 0) return ERROR_INVALID_FUNCTION;
  if (record == nullptr || recordSize < expected) return ERROR_INVALID_PARAMETER;
  if (data == nullptr && dataSize != 0) return ERROR_INVALID_PARAMETER;
  // A link stays open when its controller goes away; every request on it then fails.
  if (!model.Plugged()) return ERROR_DEVICE_NOT_CONNECTED;
  // Held once, so that a wait for code on the core lets it go meanwhile.
  std::unique_lock<std::recursive_mutex> lock(model.Mutex());

  switch (code) {
    case kVendorRequestCode: {
      // Host to device with the one data byte riding in the record.
      const std::uint16_t length = U16At(record, 6);
      if (record[8] != 0 || length > 1) return ERROR_INVALID_PARAMETER;
      const SetupPacket setup{kTypeVendor, record[0], U16At(record, 2), U16At(record, 4), length};
      return Finish(model, token, model.SubmitControl(token, setup, Bytes(record + 9, record + 9 + length)),
                    nullptr, 0, moved);
    }
    case kVendorOrClassRequestCode: {
      const BYTE direction = record[0], type = record[1], recipient = record[2];
      if (direction > 1 || type > 3 || recipient > 0x1F || dataSize > 0xFFFF) return ERROR_INVALID_PARAMETER;
      const SetupPacket setup{static_cast<std::uint8_t>(direction << 7 | type << 5 | recipient), record[4],
                              U16At(record, 6), U16At(record, 8), static_cast<std::uint16_t>(dataSize)};
      const Bytes out = direction == 0 ? BytesOf(data, dataSize) : Bytes{};
      return Finish(model, token, model.SubmitControl(token, setup, out), data, dataSize, moved);
    }
    case kAnchorDownloadCode: {
      if (dataSize > 0xFFFF) return ERROR_INVALID_PARAMETER;
      const SetupPacket setup{kTypeVendor, kFirmwareLoadRequest, U16At(record, 0), 0,
                              static_cast<std::uint16_t>(dataSize)};
      return Finish(model, token, model.SubmitControl(token, setup, BytesOf(data, dataSize)), nullptr, 0, moved);
    }
    case kBulkWriteCode:
    case kBulkReadCode: {
      const std::uint32_t pipe = U32At(record, 0);
      if (pipe >= qm520emu::kEndpoints.size()) return ERROR_INVALID_PARAMETER;
      const std::uint8_t endpoint = qm520emu::kEndpoints[pipe];
      const bool read = code == kBulkReadCode;
      if (read != ((endpoint & kDirectionIn) != 0)) return ERROR_INVALID_PARAMETER;
      if (read) {
        return Finish(model, token, model.SubmitBulk(token, endpoint, {}, dataSize), data, dataSize, moved);
      }
      return Finish(model, token, model.SubmitBulk(token, endpoint, BytesOf(data, dataSize), 0), nullptr, 0, moved);
    }
  }
  return ERROR_INVALID_FUNCTION;
}

}  // namespace qm520win
