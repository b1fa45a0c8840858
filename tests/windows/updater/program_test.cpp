// The shipped Qm520FirmwareUpdate.exe itself, started as a user starts it, under Wine with no
// driver: the library's box comes first, then the main dialog with "Device not detected"; the
// close box ends the program with exit code 0. Without qmUSB.dll beside it the system refuses
// to start it. Every wait is bounded.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "tests/windows/support/qmusb_module.h"
#include "tests/windows/updater/program_process.h"
#include "tests/windows/updater/window_driver.h"
#include "updater/resource.h"

namespace qm520win {
namespace {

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
