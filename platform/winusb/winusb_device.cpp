#include "platform/winusb/winusb_device.h"

#include <limits>
#include <utility>

#include "platform/usb_common/usb_settings.h"

namespace winusb {
namespace {

// A reply that waits is there at once; an empty pipe costs this much per IN pipe.
constexpr ULONG kDropTimeoutMs = 20;
// Bounds the draining of a device that keeps sending: at most 8 reads of 512 bytes, 4096 bytes in
// all, per IN pipe.
constexpr int kMostRepliesDropped = 8;
// Bit 7 of an endpoint address: 0x86 is an IN pipe, 0x02 an OUT pipe.
constexpr UCHAR kDirectionIn = 0x80;
constexpr UCHAR kControlPipe = 0;  // WinUSB's policies take pipe id 0 for the default pipe

// Keeps a failed call from being reported as ERROR_SUCCESS when Windows left no code. Call it
// directly after the failure, before another call can replace the code.
DWORD LastErrorOr(DWORD fallback) {
  const DWORD error = GetLastError();
  return error == ERROR_SUCCESS ? fallback : error;
}

}  // namespace

std::unique_ptr<WinUsbDevice> WinUsbDevice::Open(const std::wstring& path, DWORD& error) {
  // WinUSB wants its handle opened for overlapped I/O; the calls below stay synchronous.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = LastErrorOr(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  WINUSB_INTERFACE_HANDLE usb = nullptr;
  if (!WinUsb_Initialize(file, &usb)) {
    // Read before CloseHandle, which may set a last error of its own.
    error = LastErrorOr(ERROR_GEN_FAILURE);
    CloseHandle(file);
    return nullptr;
  }
  USB_INTERFACE_DESCRIPTOR settings{};
  std::vector<UCHAR> endpoints;
  // If the settings cannot be read, the device still opens with no pipes: control transfers remain
  // possible and Bulk answers InvalidParam.
  if (WinUsb_QueryInterfaceSettings(usb, 0, &settings)) {
    for (UCHAR i = 0; i < settings.bNumEndpoints; ++i) {
      WINUSB_PIPE_INFORMATION pipe{};
      // Stops instead of skipping, because a gap would shift the later pipes away from their
      // numbers.
      if (!WinUsb_QueryPipe(usb, 0, i, &pipe)) break;
      endpoints.push_back(pipe.PipeId);
    }
  }
  // From here on the object owns both handles, and its destructor closes them.
  std::unique_ptr<WinUsbDevice> device(new WinUsbDevice(file, usb, std::move(endpoints)));
  const ULONG timeout = usb::TransferTimeoutMs();
  device->SetTimeout(kControlPipe, timeout);
  for (const UCHAR endpoint : device->endpoints_) device->SetTimeout(endpoint, timeout);
  error = ERROR_SUCCESS;
  return device;
}

WinUsbDevice::WinUsbDevice(HANDLE file, WINUSB_INTERFACE_HANDLE usb, std::vector<UCHAR> endpoints)
    : file_(file), usb_(usb), endpoints_(std::move(endpoints)) {}

WinUsbDevice::~WinUsbDevice() {
  // The WinUSB handle was made from the file, so it is freed while the file is still open.
  WinUsb_Free(usb_);
  CloseHandle(file_);
}

bool WinUsbDevice::SetTimeout(UCHAR pipeId, ULONG milliseconds) {
  return WinUsb_SetPipePolicy(usb_, pipeId, PIPE_TRANSFER_TIMEOUT, sizeof milliseconds, &milliseconds) != FALSE;
}

// Must follow the WinUSB call directly, as it reads the thread's last error. A success leaves
// lastError_ unchanged.
usb::Status WinUsbDevice::Outcome(BOOL succeeded) {
  if (succeeded) return usb::Status::Ok;
  lastError_ = LastErrorOr(ERROR_GEN_FAILURE);
  return usb::Status::Other;
}

usb::Status WinUsbDevice::Control(const usb::SetupPacket& setup, std::uint8_t* data,
                                  std::uint16_t length, std::size_t& transferred) {
  WINUSB_SETUP_PACKET packet{};
  packet.RequestType = setup.requestType;
  packet.Request = setup.request;
  packet.Value = setup.value;
  packet.Index = setup.index;
  packet.Length = length;
  ULONG moved = 0;
  const BOOL succeeded = WinUsb_ControlTransfer(usb_, packet, data, length, &moved, nullptr);
  transferred = moved;
  return Outcome(succeeded);
}

// With endpoints 0x02 and 0x86, pipe 1 is accepted for In and refused for Out, and pipe 2 does not
// exist.
bool WinUsbDevice::HasPipe(std::size_t pipe, ezusb::Direction direction) const {
  return pipe < endpoints_.size() &&
         ((endpoints_[pipe] & kDirectionIn) != 0) == (direction == ezusb::Direction::In);
}

usb::Status WinUsbDevice::Bulk(std::size_t pipe, ezusb::Direction direction, std::uint8_t* data,
                               std::size_t length, std::size_t& transferred) {
  transferred = 0;
  // Refused before the device is touched. The length has to fit WinUSB's 32-bit ULONG, or the cast
  // below would shorten it.
  if (!HasPipe(pipe, direction) || length > std::numeric_limits<ULONG>::max()) {
    return usb::Status::InvalidParam;
  }
  ULONG moved = 0;
  const UCHAR endpoint = endpoints_[pipe];
  const ULONG size = static_cast<ULONG>(length);
  const BOOL succeeded = direction == ezusb::Direction::In
                             ? WinUsb_ReadPipe(usb_, endpoint, data, size, &moved, nullptr)
                             : WinUsb_WritePipe(usb_, endpoint, data, size, &moved, nullptr);
  // The count is handed on for failed transfers as well.
  transferred = moved;
  return Outcome(succeeded);
}

// Reads and discards what the IN pipes still hold, so that an old reply is not taken for the
// answer to the next request.
void WinUsbDevice::DropWaitingReplies() {
  UCHAR sink[512];
  const ULONG timeout = usb::TransferTimeoutMs();
  for (const UCHAR endpoint : endpoints_) {
    // If the short timeout cannot be set, the pipe is skipped: a read on an empty one could wait
    // for the full transfer timeout.
    if ((endpoint & kDirectionIn) == 0 || !SetTimeout(endpoint, kDropTimeoutMs)) continue;
    for (int i = 0; i < kMostRepliesDropped; ++i) {
      ULONG moved = 0;
      // Any failed read ends the draining of this pipe; on an empty one that is the timeout, after
      // about 20 ms.
      if (!WinUsb_ReadPipe(usb_, endpoint, sink, sizeof sink, &moved, nullptr)) break;
    }
    // The policy stays with the pipe, so without this later transfers would also give up after 20
    // ms.
    SetTimeout(endpoint, timeout);
  }
}

DWORD WinUsbDevice::ErrorOf(usb::Status status) const {
  // Other stands for a failed WinUSB call, whose own code says more than a translated status;
  // outcomes such as InvalidParam have no such code and are translated.
  return status == usb::Status::Other ? lastError_ : ezusb::WindowsErrorOf(status);
}

}  // namespace winusb
