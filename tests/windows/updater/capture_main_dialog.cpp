// Shows the updater's main dialog against an emulated controller (firmware 1.2, behind the
// driver double) and saves the window as the screen shows it, frame and menu bar included, to
// a 24-bit BMP file; then closes the dialog. Needs a display (Wine's X11 driver on Xvfb):
//   updater_window_capture OUTPUT.bmp
#include <cstdio>
#include <fstream>
#include <vector>

#include "platform/ui/win32/afx_win32.h"
#include "tests/windows/support/driver_double.h"
#include "tests/windows/updater/window_driver.h"
#include "updater/Qm520FirmwareUpdate.h"

namespace {

bool SaveWindow(HWND window, const char* path) {
  RECT rect;
  GetWindowRect(window, &rect);
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;  // bottom-up, as BMP files keep their rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ previous = SelectObject(memory, bitmap);
  const bool copied = BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY) != FALSE;
  GdiFlush();
  const DWORD rowBytes = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
  const DWORD imageBytes = rowBytes * static_cast<DWORD>(height);
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;  // "BM"
  file.bfOffBits = sizeof file + sizeof info.bmiHeader;
  file.bfSize = file.bfOffBits + imageBytes;
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(&file), sizeof file);
  out.write(reinterpret_cast<const char*>(&info.bmiHeader), sizeof info.bmiHeader);
  out.write(static_cast<const char*>(bits), imageBytes);
  SelectObject(memory, previous);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return copied && out.good();
}

void PumpMessagesFor(DWORD milliseconds) {
  const DWORD start = GetTickCount();
  for (DWORD elapsed = 0; elapsed < milliseconds; elapsed = GetTickCount() - start) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds - elapsed, QS_ALLINPUT);
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.bmp\n", argv[0]);
    return 2;
  }
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  AfxInstallWin32MessageBoxPresenter();

  qm520win::DriverDouble driver;
  driver.Model().SetInfoBlock({0x00, 0x20, 0x30, 0x40, 0x50, 0x60, 1, 2});
  if (driver.Attach(GetModuleHandleA("qmUSB.dll")) != 4) {
    std::fprintf(stderr, "qmUSB.dll is not loaded with the program\n");
    return 1;
  }
  bool saved = false;
  qm520win::WindowDriver windows;
  windows.Then([&](const qm520win::FrontWindow& main) {
    // In front, so that its caption shows active.
    SetForegroundWindow(main.hwnd);
    UpdateWindow(main.hwnd);
    // The display shows what was drawn once Wine has passed it to the X server, which it does
    // from the message loop.
    PumpMessagesFor(700);
    saved = SaveWindow(main.hwnd, argv[1]);
    qm520win::PressButton(main.hwnd, IDCANCEL);
  });
  const bool ended = windows.Run([] { theApp.InitInstance(); }, 20000);
  if (!saved || !ended) {
    std::fprintf(stderr, "could not capture the main dialog\n");
    return 1;
  }
  return 0;
}
