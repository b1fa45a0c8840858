// The update sequence over a front end's own passes (the main dialog hands it its members): the
// three in order, each whatever the previous one did, then the closing notice; a file error out
// of a pass ends the command there.
#include <gtest/gtest.h>

#include "platform/ui/core/afx_exception.h"
#include "tests/transfer/recording_update_view.h"
#include "updater/transfer/firmware_transfer.h"

namespace {

const std::string kNotice = "information: INFORMATION: Turn off device and\nunplug usb cable.\n\n";

TEST(UpdatePassCalls, RunInOrderEachWhateverThePreviousDidThenTheNotice) {
  RecordingUpdateView view;
  RunUpdateSequence(view, {[&] { view.ShowErrorMessage("Could not find Vend_Ax file!!!"); },
                           [&] { view.SetStatusText("Writing to device..."); },
                           [&] { view.SetStatusText("Verifing Device..."); }});
  EXPECT_EQ(view.calls, (std::vector<std::string>{"error: Could not find Vend_Ax file!!!",
                                                  "status: Writing to device...",
                                                  "status: Verifing Device...", kNotice}));
}

TEST(UpdatePassCalls, AFileErrorEndsTheCommandWithoutTheNotice) {
  RecordingUpdateView view;
  bool verified = false;
  EXPECT_THROW(RunUpdateSequence(view, {[&] { view.SetStatusText("Loading Vend_Ax.hex..."); },
                                        [] { throw CFileException(CFileException::hardIO, "QM520I2.iic"); },
                                        [&] { verified = true; }}),
               CFileException);
  EXPECT_FALSE(verified);
  EXPECT_EQ(view.calls, std::vector<std::string>{"status: Loading Vend_Ax.hex..."});
}

}  // namespace
