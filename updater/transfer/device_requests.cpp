/*
 * Fills in the driver's request records and sends them over the global link g_hDriver, which must
 * be open beforehand. Every send ends in Request, which alone calls the driver and records the
 * result. EEPROM transfers and vendor reads share one record built by SendVendorRequest, while CPU
 * control and RAM download use control codes and records of their own.
 */
#include "updater/transfer/device_requests.h"

#include "channel/driver_channel.h"
#include "updater/transfer/firmware_transfer.h"

BYTE g_bLastResult = 0;

namespace {

constexpr BYTE kHostToDevice = 0;
constexpr BYTE kDeviceToHost = 1;
constexpr BYTE kVendorRequestType = 2;
constexpr BYTE kDeviceRecipient = 0;

bool Request(DWORD code, void* record, DWORD recordSize, void* data, DWORD length,
             DWORD* bytesReturned) {
  const BOOL result =
      DriverIoControl(g_hDriver, code, record, recordSize, data, length, bytesReturned);
  g_bLastResult = static_cast<BYTE>(result);
  // The answer is taken from the stored byte, so the return value and g_bLastResult agree.
  return g_bLastResult != 0;
}

bool SendVendorRequest(BYTE direction, BYTE code, WORD value, WORD index, BYTE* data, DWORD length,
                       DWORD* bytesReturned) {
  VendorOrClassRequest request{};
  request.direction = direction;
  request.requestType = kVendorRequestType;
  request.recepient = kDeviceRecipient;
  request.requestTypeReservedBits = 0;
  request.request = code;
  request.value = value;
  request.index = index;
  return Request(IOCTL_EZUSB_VENDOR_OR_CLASS_REQUEST, &request, sizeof request, data, length,
                 bytesReturned);
}

bool SendEepromRequest(BYTE direction, WORD address, BYTE* data, DWORD length, DWORD* bytesReturned) {
  return SendVendorRequest(direction, kEepromRequest, address, kEepromRequestIndex, data, length, bytesReturned);
}

}  // namespace

bool SendCpuControl(BYTE hold) {
  VendorRequestIn request{};
  request.bRequest = kFirmwareLoadRequest;
  // For this request wValue is the address to write, and the single data byte travels inside the
  // record, so no data buffer is passed.
  request.wValue = kCpucsRegister;
  request.wIndex = 0;
  request.wLength = 1;
  request.direction = kHostToDevice;
  request.bData = hold;
  DWORD bytesReturned = 0;
  return Request(IOCTL_EZUSB_VENDOR_REQUEST, &request, sizeof request, nullptr, 0, &bytesReturned);
}

bool SendRamDownload(WORD address, const BYTE* data, DWORD length) {
  // The record holds only the target address; the bytes themselves go in the call's data buffer,
  // whose parameter is not const, hence the cast.
  AnchorDownloadOffset offset{address};
  DWORD bytesReturned = 0;
  return Request(IOCTL_EZUSB_ANCHOR_DOWNLOAD, &offset, sizeof offset, const_cast<BYTE*>(data),
                 length, &bytesReturned);
}

bool SendEepromWrite(WORD address, BYTE* data, DWORD length) {
  DWORD bytesReturned = 0;
  return SendEepromRequest(kHostToDevice, address, data, length, &bytesReturned);
}

bool SendEepromRead(WORD address, BYTE* data, DWORD length) {
  DWORD bytesReturned = 0;
  if (!SendEepromRequest(kDeviceToHost, address, data, length, &bytesReturned)) return false;
  // The driver can report success for a short read. With 64 bytes asked for and 32 received, the
  // stored result is turned to 0 so that it also says failure.
  if (bytesReturned < length) g_bLastResult = 0;
  return g_bLastResult != 0;
}

// Unlike SendEepromRead, a short answer still counts as success here, so the caller has to look at
// *received. It is zeroed first so that it holds no old count.
bool SendVendorRead(BYTE request, BYTE* data, DWORD length, DWORD* received) {
  *received = 0;
  return SendVendorRequest(kDeviceToHost, request, 0, 0, data, length, received);
}

bool ControllerGone(DWORD error) {
  // Any other error gives false, meaning that the request failed for another reason.
  return error == ERROR_DEVICE_NOT_CONNECTED || error == ERROR_FILE_NOT_FOUND || error == ERROR_INVALID_HANDLE;
}
