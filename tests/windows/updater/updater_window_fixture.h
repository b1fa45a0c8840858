// What the updater's window tests share: the program run as the framework's entry runs it,
// its texts, and the two setups, a controller behind the driver double or no driver at all.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/windows/support/driver_double.h"
#include "tests/windows/updater/window_driver.h"
#include "updater/Qm520FirmwareUpdate.h"
#include "updater/Qm520FirmwareUpdateDlg.h"

namespace qm520win {

inline constexpr char kOpenFailed[] = "Failed to open the USB driver.  Please check the USB connection status.";
inline constexpr char kMainTitle[] = "Qm520FirmwareUpdate";
inline constexpr char kAppTitle[] = "updater_window_tests";
inline constexpr char kNotice[] = "Turn off device and\nunplug usb cable.\n\n";

inline HMODULE QmUsbModule() { return GetModuleHandleA("qmUSB.dll"); }

// Runs the program's InitInstance as the framework's entry does; returns its result.
BOOL RunProgram(WindowDriver& driver, DWORD deadlineMs = 30000);

// The image that ships beside this program.
std::vector<std::uint8_t> ShippedImage();
// The transfers of the dialog's RAM load of the shipped helper: the CPU hold, one per data
// record, the release.
int DialogLoadTransfers();

// compiled into this program.
class WithController : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(QmUsbModule(), nullptr) << "qmUSB.dll is loaded with the program";
    ASSERT_EQ(driver_.Attach(QmUsbModule()), 4);
    ASSERT_GE(driver_.Attach(GetModuleHandleA(nullptr)), 3) << "the passes open, request and close";
    SetVersion(1, 2);
  }
  void SetVersion(std::uint8_t major, std::uint8_t minor) {
    driver_.Model().SetInfoBlock({0x00, 0x20, 0x30, 0x40, 0x50, 0x60, major, minor});
  }
  DriverDouble driver_;
};

// No driver double: Windows' own CreateFileA finds no device link, as on a system without the
// chip maker's driver.
class WithoutDriver : public ::testing::Test {};

// Every control of a dialog's template, in template order, as the live window has it: the
// dialog manager places each at its position and gives it its size in dialog units, each
// converted on its own. A static icon takes the icon's size. The texts of setTexts are the
// dialog's own, set after the template.
void ExpectControlsOfTemplate(HWND dialog, UINT templateId, std::vector<int> setTexts = {});

// A child's rectangle in its dialog's client coordinates, as left, top, right, bottom.
std::vector<long> ChildCorners(HWND dialog, HWND child);

}  // namespace qm520win
