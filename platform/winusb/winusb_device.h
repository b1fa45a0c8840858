// The driver stand-in's device on a controller bound to WinUSB: control transfers through
// WinUsb_ControlTransfer, bulk pipes through WinUsb_WritePipe and WinUsb_ReadPipe, pipe n being
// the n-th endpoint of interface 0, alternate setting 0. A failed WinUSB call's GetLastError
// is the error the caller reads.
#pragma once

#include <windows.h>
#include <winusb.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ezusb/ezusb_device.h"

namespace winusb {

class WinUsbDevice final : public ezusb::Device {
 public:
  // Opens the device at path and its first interface, with every pipe's timeout set to the
  // transfer timeout. Null on failure, with error set to the failed call's GetLastError.
  static std::unique_ptr<WinUsbDevice> Open(const std::wstring& path, DWORD& error);
  ~WinUsbDevice() override;
  WinUsbDevice(const WinUsbDevice&) = delete;
  WinUsbDevice& operator=(const WinUsbDevice&) = delete;

  usb::Status Control(const usb::SetupPacket& setup, std::uint8_t* data, std::uint16_t length,
                      std::size_t& transferred) override;
  bool HasPipe(std::size_t pipe, ezusb::Direction direction) const override;
  usb::Status Bulk(std::size_t pipe, ezusb::Direction direction, std::uint8_t* data,
                   std::size_t length, std::size_t& transferred) override;
  void DropWaitingReplies() override;
  DWORD ErrorOf(usb::Status status) const override;

 private:
  WinUsbDevice(HANDLE file, WINUSB_INTERFACE_HANDLE usb, std::vector<UCHAR> endpoints);
  // The outcome of a WinUSB call: Ok, or Other with its GetLastError kept for ErrorOf.
  usb::Status Outcome(BOOL succeeded);
  bool SetTimeout(UCHAR pipeId, ULONG milliseconds);

  HANDLE file_;
  WINUSB_INTERFACE_HANDLE usb_;
  std::vector<UCHAR> endpoints_;  // pipe n's endpoint address
  DWORD lastError_ = ERROR_SUCCESS;
};

}  // namespace winusb
