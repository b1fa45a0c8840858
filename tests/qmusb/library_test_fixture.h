// The fixture of the tests that call the library's exports on the first emulated controller:
// each test starts with it plugged in, without faults, chosen with qmDevice(0), and with its
// log and the recorded boxes empty.
#pragma once

#include <gtest/gtest.h>

#include "qmusb/qmusb.h"
#include "tests/support/emulated_test_env.h"

class FirstControllerTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!Chip().Plugged()) Chip().Replug();
    Chip().ClearFaults();
    ASSERT_EQ(qmDevice(0), QMUSB_OK);
    Chip().ClearLog();
    ClearRecordedBoxes();
  }
  static qm520emu::Controller& Chip() { return TestEmulator().controller(0); }
};
