/*
 * Runs the device tests against one emulated controller that lives from before the first test
 * until after the last. A message box hook appends each request to a list guarded by a mutex,
 * which the accessors copy or clear. TestEmulator may be called only while main holds the
 * emulator.
 */
#include <gtest/gtest.h>

#include <memory>
#include <mutex>

#include "tests/support/emulated_test_env.h"

namespace {

std::unique_ptr<qm520emu::Emulator> g_emulator;
std::mutex g_boxesMutex;
std::vector<MessageBoxRequest> g_boxes;

}  // namespace

qm520emu::Emulator& TestEmulator() { return *g_emulator; }

std::vector<MessageBoxRequest> RecordedBoxes() {
  std::lock_guard lock(g_boxesMutex);
  return g_boxes;
}

void ClearRecordedBoxes() {
  std::lock_guard lock(g_boxesMutex);
  g_boxes.clear();
}

std::vector<std::string> RecordedTexts() {
  std::vector<std::string> texts;
  for (const auto& box : RecordedBoxes()) texts.push_back(box.text);
  return texts;
}

int main(int argc, char** argv) {
  // The testbed must exist before the first libusb_init of the process.
  g_emulator = std::make_unique<qm520emu::Emulator>(1);
  AfxSetMessageBoxHook([](const MessageBoxRequest& box) {
    std::lock_guard lock(g_boxesMutex);
    g_boxes.push_back(box);
    return (box.type & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK;
  });
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  // The hook goes before the emulator, so no box is recorded during teardown.
  AfxSetMessageBoxHook(nullptr);
  g_emulator.reset();
  return result;
}
