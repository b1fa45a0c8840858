// Types, window messages, styles and command ids of the framework, with their Windows values,
// so that the system's dialogs read as they would on Windows. On Windows they come from the
// system's own headers; elsewhere they are defined here. What names a window, an icon or a
// device context (HICON, HDC, ...) belongs to each backend.
#pragma once

#include <cstdint>

#include "platform/ui/core/afx_core.h"
#include "platform/win32/win32.h"

#ifdef _WIN32
#include <commctrl.h>
#else
using UINT = unsigned int;
using UINT_PTR = std::uintptr_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using INT_PTR = std::intptr_t;
using LPCTSTR = const char*;

// Window messages the framework delivers.
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ICONERASEBKGND = 0x0027;
constexpr UINT WM_QUERYDRAGICON = 0x0037;
constexpr UINT WM_SETICON = 0x0080;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;

// The progress bar's messages (the common control msctls_progress32).
constexpr UINT WM_USER = 0x0400;
constexpr UINT PBM_SETRANGE = WM_USER + 1;
constexpr UINT PBM_SETPOS = WM_USER + 2;
constexpr UINT PBM_SETSTEP = WM_USER + 4;
constexpr UINT PBM_STEPIT = WM_USER + 5;
constexpr UINT PBM_GETRANGE = WM_USER + 7;
constexpr UINT PBM_GETPOS = WM_USER + 8;
struct PBRANGE {
  int iLow;
  int iHigh;
};

// System commands.
constexpr UINT SC_CLOSE = 0xF060;

// Window styles.
constexpr DWORD WS_CHILD = 0x40000000u;
constexpr DWORD WS_VISIBLE = 0x10000000u;
constexpr DWORD WS_POPUP = 0x80000000u;
constexpr DWORD WS_CAPTION = 0x00C00000u;
constexpr DWORD WS_BORDER = 0x00800000u;
constexpr DWORD WS_SYSMENU = 0x00080000u;
constexpr DWORD WS_GROUP = 0x00020000u;
constexpr DWORD WS_TABSTOP = 0x00010000u;
constexpr DWORD WS_EX_APPWINDOW = 0x00040000u;
constexpr DWORD DS_MODALFRAME = 0x00000080u;
constexpr DWORD DS_SETFONT = 0x00000040u;

// Control styles.
constexpr DWORD BS_PUSHBUTTON = 0x00000000u;
constexpr DWORD BS_DEFPUSHBUTTON = 0x00000001u;
constexpr DWORD SS_LEFT = 0x00000000u;
constexpr DWORD SS_ICON = 0x00000003u;
constexpr DWORD SS_NOPREFIX = 0x00000080u;
constexpr DWORD PBS_SMOOTH = 0x00000001u;

// Menu item flags.
constexpr UINT MF_STRING = 0x00000000u;
constexpr UINT MF_POPUP = 0x00000010u;
constexpr UINT MF_SEPARATOR = 0x00000800u;
constexpr UINT MF_HELP = 0x00004000u;  // right-justify: only meaningful on a menu bar

constexpr UINT HELP_CONTEXT = 0x0001;

// System metrics the dialogs ask for.
constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;
int GetSystemMetrics(int index);

constexpr WORD LOWORD(std::uintptr_t value) { return static_cast<WORD>(value & 0xFFFF); }
constexpr WORD HIWORD(std::uintptr_t value) { return static_cast<WORD>((value >> 16) & 0xFFFF); }
constexpr LPARAM MAKELPARAM(WORD low, WORD high) {
  return static_cast<LPARAM>(static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16));
}

struct RECT {
  long left = 0;
  long top = 0;
  long right = 0;
  long bottom = 0;
};
using LPRECT = RECT*;
using LPCRECT = const RECT*;
#endif

// The framework's own ids, which Windows' headers do not have.
constexpr UINT ID_HELP = 0xE146;  // 57670, the framework's Help command
#ifndef IDC_STATIC
constexpr int IDC_STATIC = -1;
#endif

// The help viewer's topic base for dialogs: topic = HID_BASE_RESOURCE + template id.
constexpr DWORD HID_BASE_RESOURCE = 0x00020000u;

class CRect : public RECT {
 public:
  CRect() : RECT{0, 0, 0, 0} {}
  CRect(long l, long t, long r, long b) : RECT{l, t, r, b} {}
  int Width() const { return static_cast<int>(right - left); }
  int Height() const { return static_cast<int>(bottom - top); }
  operator LPRECT() { return this; }
  operator LPCRECT() const { return this; }
};
