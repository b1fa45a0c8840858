// What the tests of qm520.exe expect of the shipped files and the emulated controllers: the
// image, the update's text, the controllers' block and the "no controller" line.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

namespace qm520win {

inline constexpr char kNoController[] =
    "qm520: no controller attached: check its USB cable and its power, and that the controller's driver is "
    "installed (README-Windows.txt)\n";
// The emulated controller's information block: firmware 1.1.
inline const std::vector<int> kInfoBlock{0, 81, 5, 2, 0, 0, 1, 1};

// The shipped QM520I2.iic beside the test.
std::vector<BYTE> ShippedImage();
// The line of a pass that ran to its end, as a file or a console without escapes gets it.
std::string PassEnd(const char* text, std::size_t count, const char* unit);
// The lines of the shipped helper firmware (the RAM pass counts them).
std::size_t HelperLines();
// stderr of an update of the shipped image that was written and verified.
std::string VerifiedUpdateText();

}  // namespace qm520win
