#include "platform/ezusb/ezusb_link.h"

#include <cstring>
#include <utility>

#include "platform/ezusb/access_denied_hint.h"
#include "platform/ezusb/controller_lock.h"
#include "platform/ezusb/libusb_ezusb_device.h"
#include "platform/ezusb/link_name.h"
#include "platform/ezusb/windows_error.h"

namespace ezusb {
namespace {

constexpr std::uint8_t kTypeVendor = 0x40;
constexpr std::uint8_t kDirectionIn = 0x80;

// Records are little-endian byte layouts; read them by offset, whatever the host's layout.
std::uint16_t U16At(const std::uint8_t* record, std::size_t offset) {
  return static_cast<std::uint16_t>(record[offset] | (record[offset + 1] << 8));
}

std::uint32_t U32At(const std::uint8_t* record, std::size_t offset) {
  return static_cast<std::uint32_t>(record[offset]) |
         static_cast<std::uint32_t>(record[offset + 1]) << 8 |
         static_cast<std::uint32_t>(record[offset + 2]) << 16 |
         static_cast<std::uint32_t>(record[offset + 3]) << 24;
}

DWORD RecordSizeOf(DWORD code) {
  switch (code) {
    case kVendorRequest: return kVendorRequestRecordSize;
    case kVendorOrClassRequest: return kVendorOrClassRecordSize;
    case kAnchorDownload: return kAnchorDownloadRecordSize;
    case kBulkWrite:
    case kBulkRead: return kBulkPipeRecordSize;
    default: return 0;
  }
}

}  // namespace

Link::Link(std::unique_ptr<Device> device, std::string lockKey)
    : device_(std::move(device)), lockKey_(std::move(lockKey)) {}

Link::~Link() {
  if (!gone_ && !lockKey_.empty()) ParkClaim(lockKey_, device_);
}

DWORD Link::Request(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
                    DWORD* bytesReturned) {
  if (bytesReturned != nullptr) *bytesReturned = 0;
  const DWORD recordSize = RecordSizeOf(code);
  if (recordSize == 0) return ERROR_INVALID_FUNCTION;
  if (in == nullptr || inSize < recordSize) return ERROR_INVALID_PARAMETER;
  if (out == nullptr && outSize != 0) return ERROR_INVALID_PARAMETER;
  const auto* record = static_cast<const std::uint8_t*>(in);
  auto* data = static_cast<std::uint8_t*>(out);

  usb::Status status = usb::Status::InvalidParam;
  std::size_t moved = 0;
  switch (code) {
    case kVendorRequest: {
      const usb::SetupPacket setup{kTypeVendor, record[0], U16At(record, 2), U16At(record, 4)};
      const std::uint16_t length = U16At(record, 6);
      const std::uint8_t direction = record[8];
      if (direction == 0) {
        // Host to device: the data is the record's one byte, so at most one byte leaves.
        if (length > 1) return ERROR_INVALID_PARAMETER;
        std::uint8_t byte = record[9];
        status = device_->Control(setup, &byte, length, moved);
      } else if (direction == 1) {
        if (length > outSize) return ERROR_INVALID_PARAMETER;
        usb::SetupPacket inSetup = setup;
        inSetup.requestType |= kDirectionIn;
        status = device_->Control(inSetup, data, length, moved);
      } else {
        return ERROR_INVALID_PARAMETER;
      }
      break;
    }
    case kVendorOrClassRequest: {
      const std::uint8_t direction = record[0];
      const std::uint8_t type = record[1];
      const std::uint8_t recipient = record[2];
      if (direction > 1 || type > 3 || recipient > 0x1F || outSize > 0xFFFF) {
        return ERROR_INVALID_PARAMETER;
      }
      const usb::SetupPacket setup{
          static_cast<std::uint8_t>(direction << 7 | type << 5 | recipient), record[4],
          U16At(record, 6), U16At(record, 8)};
      status = device_->Control(setup, data, static_cast<std::uint16_t>(outSize), moved);
      break;
    }
    case kAnchorDownload: {
      if (outSize > 0xFFFF) return ERROR_INVALID_PARAMETER;
      const usb::SetupPacket setup{kTypeVendor, kFirmwareLoadRequest, U16At(record, 0), 0};
      status = device_->Control(setup, data, static_cast<std::uint16_t>(outSize), moved);
      break;
    }
    case kBulkWrite:
    case kBulkRead: {
      const Direction direction = code == kBulkRead ? Direction::In : Direction::Out;
      status = device_->Bulk(U32At(record, 0), direction, data, outSize, moved);
      // A controller too slow for the timeout may still send the reply it owes.
      if (status == usb::Status::Timeout && !lockKey_.empty()) {
        MarkLateRepliesPossible(lockKey_);
      }
      break;
    }
  }
  if (bytesReturned != nullptr) *bytesReturned = static_cast<DWORD>(moved);
  if (status == usb::Status::NoDevice) gone_ = true;
  return WindowsErrorOf(status);
}

std::unique_ptr<Link> OpenLink(const char* name, DWORD& error) {
  const auto index = ControllerIndexOfLink(name);
  // The bus looked at afresh when needed.
  const auto controller = index ? usb::FindController(*index) : std::nullopt;
  if (!controller) {
    error = ERROR_FILE_NOT_FOUND;
    return nullptr;
  }
  // The exchange's earlier link left its claim here.
  if (std::string key = ControllerLockName(*controller); auto parked = TakeParkedClaim(key)) {
    error = ERROR_SUCCESS;
    return std::make_unique<Link>(std::move(parked), std::move(key));
  }
  auto opened = usb::DeviceHandle::OpenController(*index);
  if (!opened.handle) {
    if (opened.status == usb::Status::AccessDenied) {
      ProcessAccessDeniedHint().Report(opened.info.NodePath(), stderr);
    }
    error = WindowsErrorOf(opened.status == usb::Status::Ok ? usb::Status::Other : opened.status);
    return nullptr;
  }
  error = ERROR_SUCCESS;
  auto device = std::make_unique<LibusbDevice>(std::move(opened.handle));
  std::string lockKey = ControllerLockName(opened.info);
  if (TakeLateRepliesPossible(lockKey)) device->DropWaitingReplies();
  return std::make_unique<Link>(std::move(device), std::move(lockKey));
}

}  // namespace ezusb
