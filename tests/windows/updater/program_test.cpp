// The shipped Qm520FirmwareUpdate.exe itself, started as a user starts it, under Wine with no
// driver: the library's box comes first, then the main dialog with "Device not detected"; the
// close box ends the program with exit code 0. Without qmUSB.dll beside it the system refuses
// to start it. Every wait is bounded.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "tests/windows/support/qmusb_module.h"
#include "tests/windows/updater/window_driver.h"
#include "updater/resource.h"

namespace qm520win {
namespace {

constexpr DWORD kWaitMs = 20000;

struct FindArgs {
  DWORD processId;
  const char* caption;
  HWND found;
};

BOOL CALLBACK MatchWindow(HWND window, LPARAM lParam) {
  auto* args = reinterpret_cast<FindArgs*>(lParam);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == args->processId && IsWindowVisible(window) && WindowText(window) == args->caption) {
    args->found = window;
    return FALSE;
  }
  return TRUE;
}

// The visible top-level window of the process with this caption, waited for.
HWND WaitForWindow(DWORD processId, const char* caption) {
  for (const DWORD start = GetTickCount(); GetTickCount() - start < kWaitMs; Sleep(20)) {
    FindArgs args{processId, caption, nullptr};
    EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&args));
    if (args.found) return args.found;
  }
  return nullptr;
}

class Program {
 public:
  explicit Program(const std::string& path) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    std::string commandLine = "\"" + path + "\"";
    const std::string folder = path.substr(0, path.rfind('\\') + 1);
    started_ = CreateProcessA(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                              folder.c_str(), &startup, &info_) != FALSE;
  }
  ~Program() {
    if (!started_) return;
    if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(info_.hProcess, 1);
    CloseHandle(info_.hThread);
    CloseHandle(info_.hProcess);
  }
  bool Started() const { return started_; }
  DWORD Id() const { return info_.dwProcessId; }
  // The exit code, or STILL_ACTIVE when it did not end in time.
  DWORD WaitForExit() const {
    if (!started_) return STILL_ACTIVE;
    WaitForSingleObject(info_.hProcess, kWaitMs);
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(info_.hProcess, &code);
    return code;
  }

 private:
  PROCESS_INFORMATION info_{};
  bool started_ = false;
};

TEST(ShippedProgram, StartsWithTheLibrarysMessageThenTheDialogAndEndsOnClose) {
  Program program(ProgramFolder() + "Qm520FirmwareUpdate.exe");
  ASSERT_TRUE(program.Started()) << "error " << GetLastError();

  HWND box = WaitForWindow(program.Id(), "qmUSB");
  ASSERT_NE(box, nullptr) << "no box captioned qmUSB";
  EXPECT_EQ(ItemText(box, 0xFFFF), "Failed to open the USB driver.  Please check the USB connection status.");
  PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);

  HWND dialog = WaitForWindow(program.Id(), "Qm520FirmwareUpdate");
  ASSERT_NE(dialog, nullptr) << "no main dialog";
  EXPECT_EQ(ItemText(dialog, IDC_FIRMWARE_VERSION), "Device not detected");
  EXPECT_EQ(ItemText(dialog, IDC_STATUS), "Click Update to Continue");
  EXPECT_EQ(ItemText(dialog, IDC_UPDATE_VERSION), "Update Firmware Version 1.2");
  EXPECT_NE(GetMenu(dialog), nullptr);
  PressCloseBox(dialog);

  EXPECT_EQ(program.WaitForExit(), 0u);
}

TEST(ShippedProgram, DoesNotStartWithoutTheLibrary) {
  // The program alone in a folder of its own.
  char temp[MAX_PATH] = "";
  GetTempPathA(MAX_PATH, temp);
  const std::string folder = std::string(temp) + "qm520-alone-" + std::to_string(GetCurrentProcessId()) + "\\";
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  const std::string copy = folder + "Qm520FirmwareUpdate.exe";
  ASSERT_TRUE(CopyFileA((ProgramFolder() + "Qm520FirmwareUpdate.exe").c_str(), copy.c_str(), FALSE));
  {
    // The loader ends the process before the program's own code runs.
    Program program(copy);
    EXPECT_TRUE(program.Started());
    EXPECT_EQ(program.WaitForExit(), 0xC0000135u) << "STATUS_DLL_NOT_FOUND";
  }
  DeleteFileA(copy.c_str());
  RemoveDirectoryA(folder.c_str());
}

}  // namespace
}  // namespace qm520win
