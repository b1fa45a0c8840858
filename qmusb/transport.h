// The library's transport: one command packet out on the write pipe, one reply in from the
// read pipe, each over a link opened for that one request; and the judge of a reply's status
// byte. Each routine shows its own failures in the global message box.
#pragma once

#include <cstdint>

#include "channel/driver_channel.h"

// The library's own link name; qmDevice changes its instance character.
extern char g_szLinkName[sizeof kDefaultLinkName];

// Status bytes with a meaning; any other value is success.
constexpr BYTE kStatusFault = 0x0D;
constexpr BYTE kStatusUnsupported = 0x11;

// Sends code and value as a packet of length bytes on the write pipe. Returns 1 or 0.
int SendCommand(BYTE code, std::int32_t value, int length);
// Sends code and the low bytes of values[0] to values[length - 2]. Returns 1 or 0.
int SendData(BYTE code, const std::int16_t* values, int length);
// Reads at most length bytes (modulo 65536) from the read pipe into buffer. Returns 1 or 0;
// received, when given, gets the number of bytes that came.
int ReadReply(BYTE* buffer, int length, DWORD* received = nullptr);
// Shows that a reply came shorter than its command's fixed size ("Error code = 24").
void ReportShortReply();
// Shows that another caller kept the controller for the whole timeout ("Error code = 170").
void ReportBusy();
// Returns -1 for a fault, -2 for an unsupported command (each after its message), else 1.
int CheckReplyStatus(BYTE status);
