// The shipped qmUSB.dll against the driver double: loaded fresh for each test (its link name
// and handle start over), its four driver imports pointed at the double, every box it shows
// seen and answered.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/windows/support/box_watcher.h"
#include "tests/windows/support/driver_double.h"
#include "tests/windows/support/qmusb_module.h"

namespace qm520win {

constexpr char kOpenFailedText[] = "Failed to open the USB driver.  Please check the USB connection status.";
constexpr char kLibraryCaption[] = "qmUSB";

inline std::vector<BYTE> PipeRecord(BYTE pipe) { return {pipe, 0, 0, 0}; }

// The one box a call showed, as the library shows every message.
inline void ExpectOneLibraryBox(const std::vector<SeenBox>& boxes, const std::string& text) {
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, text);
  EXPECT_EQ(boxes[0].caption, kLibraryCaption);
  EXPECT_EQ(boxes[0].icon, BoxIcon::Warning);
  EXPECT_EQ(boxes[0].buttons, std::vector<int>{IDOK});
}

class QmUsbDllTest : public ::testing::Test {
 protected:
  explicit QmUsbDllTest(int controllers = 1) : driver_(std::make_unique<DriverDouble>(controllers)) {}

  void SetUp() override {
    ASSERT_TRUE(module_.Complete()) << "cannot load " << module_.Path() << ": error " << GetLastError();
    ASSERT_EQ(driver_->Attach(module_.Handle()), 4) << "the DLL imports the four driver calls from kernel32";
    ASSERT_TRUE(boxes_.Installed());
  }

  const QmUsbExports& qm() const { return module_.Exports(); }
  DriverDouble& driver() { return *driver_; }
  qm520emu::ControllerModel& controller(int index = 0) { return driver_->Model(index); }
  std::vector<SeenBox> Boxes() const { return boxes_.Boxes(); }

  void ExpectOneLibraryBox(const std::string& text) const { qm520win::ExpectOneLibraryBox(Boxes(), text); }

  QmUsbModule module_;                      // unloaded last,
  std::unique_ptr<DriverDouble> driver_;    // after the double has given the imports back
  BoxWatcher boxes_;
};

}  // namespace qm520win
