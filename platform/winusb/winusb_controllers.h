// The controllers bound to Microsoft's WinUSB driver, found through SetupAPI: first those
// bound by this system's INF (packaging/windows/qm520-usb.inf), which gives each the device
// interface below; then USB devices whose ids are in the controllers' id table and that another
// tool (Zadig, say) bound to WinUSB, reached through the USB device interface every USB device
// has.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "platform/usb_common/usb_settings.h"

namespace winusb {

// The device interface our INF declares: {EDEB157F-B128-463B-92FF-3E6622BAD444}.
inline constexpr GUID kControllerInterface = {
    0xedeb157f, 0xb128, 0x463b, {0x92, 0xff, 0x3e, 0x66, 0x22, 0xba, 0xd4, 0x44}};
// GUID_DEVINTERFACE_USB_DEVICE.
inline constexpr GUID kUsbDeviceInterface = {
    0xa5dcbf10, 0x6530, 0x11d2, {0x90, 0x1f, 0x00, 0xc0, 0x4f, 0xb9, 0x51, 0xed}};

// The id in a hardware id such as "USB\VID_04B4&PID_8613&REV_A001", if it has one.
bool ParseHardwareId(const std::wstring& hardwareId, usb::UsbId& id);

// The device paths of the attached controllers: those of our interface, then the others, each
// group in the order of its paths, a device found in both only once.
std::vector<std::wstring> ListControllerPaths(const std::vector<usb::UsbId>& ids);

}  // namespace winusb
