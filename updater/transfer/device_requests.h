// The requests the passes send on the open link. Each stores the low byte of its result in
// g_bLastResult and returns whether it succeeded.
#pragma once

#include "fx2image/fx2_chip.h"
#include "platform/win32/win32.h"

constexpr WORD kCpucsRegister = fx2::kCpucsAddress;
using fx2::kFirmwareLoadRequest;
constexpr BYTE kEepromRequest = 0xA2;
constexpr WORD kEepromRequestIndex = 0xBEEF;

// Request 0xA0 writing hold (1 holds the CPU in reset, 0 lets it run) into CPUCS.
bool SendCpuControl(BYTE hold);

// Writes length bytes into the chip's RAM at address.
bool SendRamDownload(WORD address, const BYTE* data, DWORD length);

// Request 0xA2 at EEPROM address `address`: writes length bytes from data.
bool SendEepromWrite(WORD address, BYTE* data, DWORD length);

// Request 0xA2 at EEPROM address `address`: reads length bytes into data. A read that returns
// fewer bytes than asked for fails: the caller must not judge bytes it did not receive.
bool SendEepromRead(WORD address, BYTE* data, DWORD length);

// A vendor IN request `request` with wValue and wIndex 0, to the firmware the chip runs: up to
// length bytes into data, how many came into *received.
bool SendVendorRead(BYTE request, BYTE* data, DWORD length, DWORD* received);

// Whether a request failed because the controller is not there: it left the bus, the link was
// closed under the request, or there is no link at all. `error` is the thread's last error,
// read right after the request.
bool ControllerGone(DWORD error);
