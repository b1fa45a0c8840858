// The few Win32 calls this system makes. On Windows the real <windows.h> provides them; on
// other systems this layer stands in; the device calls there are the driver stand-in's
// (platform/ezusb/device_calls.cpp).
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using BOOL = int;
using HANDLE = void*;
using HMODULE = void*;
using LPCSTR = const char*;
using LPSTR = char*;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1)))
#define GENERIC_WRITE 0x40000000u
#define GENERIC_READ 0x80000000u
#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define OPEN_EXISTING 3u
#define MAX_PATH 260

// Error codes the stand-in reports through GetLastError, with their Windows values.
#define ERROR_SUCCESS 0u
#define ERROR_INVALID_FUNCTION 1u
#define ERROR_FILE_NOT_FOUND 2u
#define ERROR_ACCESS_DENIED 5u
#define ERROR_INVALID_HANDLE 6u
#define ERROR_NOT_ENOUGH_MEMORY 8u
#define ERROR_BAD_LENGTH 24u
#define ERROR_GEN_FAILURE 31u
#define ERROR_NOT_SUPPORTED 50u
#define ERROR_INVALID_PARAMETER 87u
#define ERROR_SEM_TIMEOUT 121u
#define ERROR_INSUFFICIENT_BUFFER 122u
#define ERROR_BUSY 170u
#define ERROR_MORE_DATA 234u
#define ERROR_IO_DEVICE 1117u
#define ERROR_DEVICE_NOT_CONNECTED 1167u

// Opens "\\.\<link name>" as a device link; any other path fails with ERROR_FILE_NOT_FOUND.
HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode, void* securityAttributes,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);

// One request on an open device link. Returns nonzero on success; on failure GetLastError
// gives the reason.
BOOL DeviceIoControl(HANDLE device, DWORD ioControlCode, void* inBuffer, DWORD inBufferSize,
                     void* outBuffer, DWORD outBufferSize, DWORD* bytesReturned, void* overlapped);

BOOL CloseHandle(HANDLE object);

DWORD GetLastError();
void SetLastError(DWORD errorCode);

// The running program's own path (module null) or a loaded module's (a handle from dlopen).
// Returns the path's length when it fits; otherwise stores size - 1 characters and the
// terminator, returns size and sets ERROR_INSUFFICIENT_BUFFER, as Windows does. Returns 0 on
// failure.
DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);
#endif
