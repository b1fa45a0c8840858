// The driver channel: the link to the EZ-USB driver instance, the process-wide handle and the
// records of the five device-control requests. Each deliverable compiles its own copy.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win32/win32.h"

// Control codes of the driver's requests.
constexpr DWORD IOCTL_EZUSB_VENDOR_REQUEST = 0x222014;
constexpr DWORD IOCTL_EZUSB_VENDOR_OR_CLASS_REQUEST = 0x222059;
constexpr DWORD IOCTL_EZUSB_ANCHOR_DOWNLOAD = 0x22206D;
constexpr DWORD IOCTL_EZUSB_BULK_WRITE = 0x222051;
constexpr DWORD IOCTL_EZUSB_BULK_READ = 0x22204E;

// The link every deliverable starts from: stem, hyphen, instance character at index 6.
inline constexpr char kDefaultLinkName[] = "2qm5s-0";
constexpr std::size_t kLinkInstanceIndex = 6;
// The device path buffer: "\\.\" plus at most 59 characters plus the terminator.
constexpr std::size_t kDevicePathSize = 64;

// All records are little-endian, with the driver's alignment bytes in place.
struct VendorRequestIn {
  BYTE bRequest;
  BYTE alignment;
  WORD wValue;
  WORD wIndex;
  WORD wLength;
  BYTE direction;  // 0 = host to device
  BYTE bData;
};
static_assert(sizeof(VendorRequestIn) == 10);
static_assert(offsetof(VendorRequestIn, wValue) == 2 && offsetof(VendorRequestIn, wIndex) == 4 &&
              offsetof(VendorRequestIn, wLength) == 6 && offsetof(VendorRequestIn, direction) == 8 &&
              offsetof(VendorRequestIn, bData) == 9);

struct VendorOrClassRequest {
  BYTE direction;     // 0 = host to device, 1 = device to host
  BYTE requestType;   // 2 = vendor
  BYTE recepient;     // 0 = device
  BYTE requestTypeReservedBits;
  BYTE request;
  BYTE alignment;
  WORD value;
  WORD index;
};
static_assert(sizeof(VendorOrClassRequest) == 10);
static_assert(offsetof(VendorOrClassRequest, request) == 4 &&
              offsetof(VendorOrClassRequest, value) == 6 && offsetof(VendorOrClassRequest, index) == 8);

struct AnchorDownloadOffset {
  WORD offset;  // address in the chip's RAM
};
static_assert(sizeof(AnchorDownloadOffset) == 2);

struct BulkPipe {
  DWORD pipeNum;
};
static_assert(sizeof(BulkPipe) == 4);

constexpr DWORD kWritePipe = 0;
constexpr DWORD kReadPipe = 2;

// The deliverable's one driver handle. Whoever opened it closes it when its exchange is over.
extern HANDLE g_hDriver;

// Opens "\\.\<linkName>" for writing and stores the result, valid or not, in g_hDriver.
// On Windows, when that link does not open (no chip maker's driver, as on 64-bit Windows 10
// and 11), the same instance of the controllers bound to WinUSB is opened instead, carrying the
// same records (platform/winusb); the driver's link always comes first. Returns true exactly
// when the handle is valid. Shows nothing.
bool OpenDriver(const char* linkName);

// One request on a handle from OpenDriver, whichever route it took: DeviceIoControl's
// arguments and result, the reason in GetLastError on failure.
BOOL DriverIoControl(HANDLE driver, DWORD code, void* record, DWORD recordSize, void* data,
                     DWORD dataSize, DWORD* bytesReturned);
// Closes a handle from OpenDriver, whichever route it took.
BOOL CloseDriver(HANDLE driver);

// Builds the device path for linkName into a zero-filled buffer of kDevicePathSize bytes.
// Returns false when the name does not fit with its terminator.
bool BuildDevicePath(const char* linkName, char (&path)[kDevicePathSize]);
